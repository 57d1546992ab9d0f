// SQL identifiers written into statement texts: the one quoting rule of the Oracle source and
// the Oracle stand-in's translation.
#pragma once

#include <string>

// The name as a quoted SQL identifier: in double quotes, each double quote inside doubled, so
// that no name can end the identifier early.
std::string QuoteSqlName(const std::string& name);
