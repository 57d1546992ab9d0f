// CAppSession: what the running program shares that is no setting and is never stored: the map
// dialog's map-control host and the main frame. The settings are in CAppData.
#pragma once

class CMapHost;
class CMainFrame;

struct CAppSession {
    // The map dialog's map-control host, recorded once the dialog has made its map; null before
    // and after the dialog.
    CMapHost* mapHost = nullptr;
    // The main frame while its window exists.
    CMainFrame* mainFrame = nullptr;
};

// The program's one running session.
CAppSession& TheAppSession();
