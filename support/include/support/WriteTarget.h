// The one rule every writer of the program applies to the files a write would create, replace
// or remove, before anything is written: such a file, followed through its links, is refused
// when it is a file of a layer the map holds open (the layer would go on reading a file that
// changed or went under it, and its later edits would be lost) or when it is there and is no
// regular file (a pipe, device, socket or folder, which a write would block on or replace).
#pragma once

#include <string>
#include <vector>

// A layer the map holds open: its name and its file as the layer names it.
struct OpenLayerFile {
    std::string layer;
    std::string file;
};

// Why a write is refused; no cause when it is not.
struct WriteRefusal {
    enum class Cause { None, OpenLayerFile, NotRegular };
    Cause cause = Cause::None;
    std::string file;   // the refused file as the writer names it
    std::string layer;  // for OpenLayerFile: the open layer the file belongs to
    int code = 0;       // for NotRegular: ELOOP for a chain of links that never ends, else 0

    explicit operator bool() const { return cause != Cause::None; }
};

// Every file a layer reads or keeps beside its file: its set (support/LayerFileSet.h) and, for
// an image, its registration and side files ("orto.jgw", "orto.jpgw", "orto.tfw", "orto.wld",
// "orto.tab", "orto.jpg.aux.xml", "orto.jpg.ovr"), in small letters and capitals.
std::vector<std::string> FilesOfOpenLayer(const std::string& file);

// The refusal of a write of the files (each as the writer names it, in the order they are
// looked at): the first one that is, by any name, link or hard link, one of FilesOfOpenLayer of
// an open layer, else the first that is there and is, links followed, no regular file. A file
// that is not there, or a link whose chain ends at nothing, is no refusal: the write makes it.
WriteRefusal RefuseWrite(const std::vector<std::string>& files,
                         const std::vector<OpenLayerFile>& openLayers);
