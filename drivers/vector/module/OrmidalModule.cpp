// The load hook of libOrmidal.so: GDAL and PROJ are set up when the library is loaded.
#include "Library.h"

__attribute__((constructor)) static void OrmidalLoad()
{
    ormidal::InitLibrary();
}
