// The one rule every writer of the program applies to the files a write would create, replace
// or remove: such a file, followed through its links, is refused when it is a file the program
// holds for the user (platform/heldfiles.h: a file of a layer the map holds open, which would go
// on reading a file that changed or went under it and lose its later edits; the open map
// document; the settings file) or when it is there and is no regular file (a pipe, device,
// socket or folder, which a write would block on or replace). RefuseWrite looks at the names
// before anything is written, for the operator's box; the write itself (FileReplacement,
// OpenForAppend) looks again at the file it acts on, by its descriptor.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/heldfiles.h"

// A layer the map holds open: its name and its file as the layer names it.
struct OpenLayerFile {
    std::string layer;
    std::string file;
};

// Why a write is refused; no cause when it is not.
struct WriteRefusal {
    // SecondName: a log that is a second name (a hard link) of a file. Link: a symbolic link
    // where a writer that follows none acts.
    enum class Cause {
        None,
        OpenLayerFile,
        NotRegular,
        OpenDocument,
        SettingsFile,
        SecondName,
        Link
    };
    Cause cause = Cause::None;
    std::string file;   // the refused file as the writer names it
    std::string layer;  // for OpenLayerFile: the open layer the file belongs to
    int code = 0;       // for NotRegular: ELOOP for a chain of links that never ends, else 0

    explicit operator bool() const { return cause != Cause::None; }
};

// Every file a layer reads or keeps beside its file: its set (support/LayerFileSet.h) and, for
// an image, its registration and side files ("orto.jgw", "orto.jpgw", "orto.tfw", "orto.wld",
// "orto.tab", "orto.jpg.aux.xml", "orto.jpg.ovr"), in small letters and capitals. An image read
// through a raster ".tab" header beside it ("orto.tab" naming "Kaart_2019.jpg"), or a layer of
// such a header, reads the image the header's FILE entry names: that image and its own
// registration and side files too.
std::vector<std::string> FilesOfOpenLayer(const std::string& file);

// The FILE entry of a raster ".tab" header given in capitals (the text between "FILE" and
// 'TYPE "RASTER"', quotes and blanks around it taken away); empty for a header of another
// table or without one.
std::string RasterTabFileEntry(const std::string& upperHeader);

// The refusal of a write to the file st describes (fstat of the descriptor the writer acts on,
// name as the writer names it): a file held for the user (HeldFiles), by identity among the
// FilesOfOpenLayer of each held file, unless the held file is one of own (the writer's own
// files: the document it saves, the layer it saves or appends to); else a file that is no regular
// file (Link for a symbolic link). The identities are those of platform/heldfiles.h's one set
// (HeldFilesOfIdentity), current at every check (a held file another program saved since, a held
// name that has a file now, are seen) and looked up in constant time, so the check costs the same
// at every number of open layers.
WriteRefusal RefuseHeldFile(const struct stat& st, const std::string& name,
                            const std::vector<std::string>& own = {});

// Opens path to append to it (flags: O_CREAT, O_TRUNC ... beside O_WRONLY or O_RDWR, which it
// takes from them), the one way the program opens a file it writes in place (a log, a track):
// a link at path is not followed (errno ELOOP, refusal Link), a pipe or device is not waited
// on (errno ENXIO or EISDIR for one not opened, refusal NotRegular), and the file opened is
// refused (descriptor closed, refusal set, errno EPERM) when RefuseHeldFile refuses it, or, for
// a log (log), when it has more than one name (a log the program makes has one; a second name
// is a hard link onto another file, whatever that file is now). The descriptor, close-on-exec
// and blocking again, or -1 (errno, refusal when it was refused).
int OpenForAppend(const std::string& path, int flags, const std::vector<std::string>& own,
                  WriteRefusal* refusal, bool log = false);

// The refusal of a write of the files (each as the writer names it, in the order they are
// looked at): the first one that is, by any name, link or hard link, one of FilesOfOpenLayer of
// an open layer, or the open map document or the settings file (HeldFiles) but those of own,
// else the first that is there and is, links followed, no regular file. A file that is not
// there, or a link whose chain ends at nothing, is no refusal: the write makes it.
WriteRefusal RefuseWrite(const std::vector<std::string>& files,
                         const std::vector<OpenLayerFile>& openLayers,
                         const std::vector<std::string>& own = {});
