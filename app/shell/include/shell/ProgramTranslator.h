// Qt's own texts (standard buttons, file and colour dialogs, context menus of text fields and
// scroll bars) from the program's text table, so that every window speaks the chosen language.
#pragma once

#include <QTranslator>

#include "shell/TextTable.h"

// A text of Qt's that the program gives from its table: Qt's context and source text, and the
// table's key with the default in the program's language.
struct QtTextRow {
    const char* context;
    const char* source;
    const char16_t* key;
    const char16_t* def;
};

// Answers Qt's own contexts from the text table at the moment Qt asks, so a language loaded
// later applies to every window made afterwards. Texts it does not know stay Qt's.
class CProgramTranslator : public QTranslator {
public:
    explicit CProgramTranslator(const CTextTable& table, QObject* parent = nullptr);

    QString translate(const char* context, const char* sourceText,
                      const char* disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override { return false; }

    // The row for Qt's context and source text, null when the program has none.
    static const QtTextRow* Find(const char* context, const char* sourceText);

private:
    const CTextTable& table;
};

// Makes the program's dialogs Qt's own (never the desktop's, whose texts the program cannot
// give) and installs a translator over TheAppData()'s text table into the running application.
// Called once, right after the application object is made; later calls do nothing.
void InstallProgramTranslator();
