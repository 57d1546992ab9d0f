/*
 * Lets Qt's own widgets and dialogs show program texts. Qt asks this translator for each built-in
 * text by its context and source string. Find picks the matching row of a fixed table, and
 * translate looks that row's key up in the program's text table, falling back to the row's default
 * text. InstallProgramTranslator must run after the application object exists and installs the
 * translator at most once per application. Keys are shared, so one program text serves every
 * context that shows the same thing.
 */
#include "shell/ProgramTranslator.h"

#include <QCoreApplication>
#include <QPointer>

#include <cstring>

#include "shell/AppData.h"

namespace {

// Qt's texts by context. The same key serves every context that shows the same thing.
const QtTextRow kRows[] = {
    // Standard buttons of message boxes and button boxes (the generic theme and GNOME's).
    {"QPlatformTheme", "OK", u"BT_OK", u"OK"},
    {"QPlatformTheme", "Save", u"BT_SAVE", u"Salvesta"},
    {"QPlatformTheme", "Save All", u"BT_SAVE_ALL", u"Salvesta kõik"},
    {"QPlatformTheme", "Open", u"BT_OPEN", u"Ava"},
    {"QPlatformTheme", "&Yes", u"BT_YES", u"Jah"},
    {"QPlatformTheme", "Yes to &All", u"BT_YES_ALL", u"Jah kõigile"},
    {"QPlatformTheme", "&No", u"BT_NO", u"Ei"},
    {"QPlatformTheme", "N&o to All", u"BT_NO_ALL", u"Ei kõigile"},
    {"QPlatformTheme", "Abort", u"BT_ABORT", u"Katkesta"},
    {"QPlatformTheme", "Retry", u"BT_RETRY", u"Proovi uuesti"},
    {"QPlatformTheme", "Ignore", u"BT_IGNORE", u"Eira"},
    {"QPlatformTheme", "Close", u"BT_CLOSE", u"Sulge"},
    {"QPlatformTheme", "Cancel", u"BT_CANCEL", u"Loobu"},
    {"QPlatformTheme", "Discard", u"BT_DISCARD", u"Hülga"},
    {"QPlatformTheme", "Help", u"BT_HELP", u"Abi"},
    {"QPlatformTheme", "Apply", u"BT_APPLY", u"Rakenda"},
    {"QPlatformTheme", "Reset", u"BT_RESET", u"Lähtesta"},
    {"QPlatformTheme", "Restore Defaults", u"BT_RESTORE_DEFAULTS", u"Taasta vaikeväärtused"},
    {"QGnomeTheme", "&OK", u"BT_OK", u"OK"},
    {"QGnomeTheme", "&Save", u"BT_SAVE", u"Salvesta"},
    {"QGnomeTheme", "&Cancel", u"BT_CANCEL", u"Loobu"},
    {"QGnomeTheme", "&Close", u"BT_CLOSE", u"Sulge"},
    {"QGnomeTheme", "Close without Saving", u"BT_CLOSE_NO_SAVE", u"Sulge salvestamata"},
    {"QMessageBox", "Show Details...", u"BT_SHOW_DETAILS", u"Näita üksikasju..."},
    {"QMessageBox", "Hide Details...", u"BT_HIDE_DETAILS", u"Peida üksikasjad..."},

    // The file dialog.
    {"QFileDialog", "Open", u"WN_OPEN", u"Ava"},
    {"QFileDialog", "Save As", u"WN_SAVE_AS", u"Salvesta nimega"},
    {"QFileDialog", "Find Directory", u"WN_FIND_FOLDER", u"Vali kaust"},
    {"QFileDialog", "Look in:", u"LB_LOOKIN", u"Kaust:"},
    {"QFileDialog", "File &name:", u"LB_FILENAME", u"Faili nimi:"},
    {"QFileDialog", "Files of type:", u"LB_FILETYPE", u"Failitüüp:"},
    {"QFileDialog", "Directory:", u"LB_DIRECTORY", u"Kaust:"},
    {"QFileDialog", "&Open", u"BT_OPEN", u"Ava"},
    {"QFileDialog", "&Save", u"BT_SAVE", u"Salvesta"},
    {"QFileDialog", "&Choose", u"BT_CHOOSE", u"Vali"},
    {"QFileDialog", "Back", u"TT_BACK", u"Tagasi"},
    {"QFileDialog", "Go back", u"TT_BACK", u"Tagasi"},
    {"QFileDialog", "Forward", u"TT_FORWARD", u"Edasi"},
    {"QFileDialog", "Go forward", u"TT_FORWARD", u"Edasi"},
    {"QFileDialog", "Parent Directory", u"TT_PARENT_FOLDER", u"Ülemine kaust"},
    {"QFileDialog", "Go to the parent directory", u"TT_PARENT_FOLDER", u"Ülemine kaust"},
    {"QFileDialog", "Create New Folder", u"TT_NEW_FOLDER", u"Loo uus kaust"},
    {"QFileDialog", "Create a New Folder", u"TT_NEW_FOLDER", u"Loo uus kaust"},
    {"QFileDialog", "List View", u"TT_LIST_VIEW", u"Loend"},
    {"QFileDialog", "Change to list view mode", u"TT_LIST_VIEW", u"Loend"},
    {"QFileDialog", "Detail View", u"TT_DETAIL_VIEW", u"Üksikasjad"},
    {"QFileDialog", "Change to detail view mode", u"TT_DETAIL_VIEW", u"Üksikasjad"},
    {"QFileDialog", "Sidebar", u"LB_PLACES", u"Kohad"},
    {"QFileDialog", "List of places and bookmarks", u"LB_PLACES", u"Kohad"},
    {"QFileDialog", "Recent Places", u"LB_RECENT_PLACES", u"Hiljutised kohad"},
    {"QFileDialog", "Files", u"LB_FILES", u"Failid"},
    {"QFileDialog", "All Files (*)", u"LB_ALL_FILES", u"Kõik failid (*)"},
    {"QFileDialog", "Directories", u"LB_FOLDERS", u"Kaustad"},
    {"QFileDialog", "Show ", u"LB_SHOW_COLUMN", u"Näita "},
    {"QFileDialog", "&Rename", u"BT_RENAME", u"Nimeta ümber"},
    {"QFileDialog", "&Delete", u"BT_DELETE", u"Kustuta"},
    {"QFileDialog", "Delete", u"BT_DELETE", u"Kustuta"},
    {"QFileDialog", "Show &hidden files", u"BT_SHOW_HIDDEN", u"Näita peidetud faile"},
    {"QFileDialog", "&New Folder", u"BT_NEW_FOLDER", u"Uus kaust"},
    {"QFileDialog", "New Folder", u"LB_NEW_FOLDER", u"Uus kaust"},
    {"QFileDialog", "%1 already exists.\nDo you want to replace it?", u"MSG_FILE_REPLACE",
     u"%1 on juba olemas.\nKas asendada see?"},
    {"QFileDialog", "%1\nFile not found.\nPlease verify the correct file name was given.",
     u"ERR_FILE_NOT_FOUND", u"%1\nFaili ei leitud.\nKontrolli, kas faili nimi on õige."},
    {"QFileDialog", "%1\nDirectory not found.\nPlease verify the correct directory name was given.",
     u"ERR_FOLDER_NOT_FOUND", u"%1\nKausta ei leitud.\nKontrolli, kas kausta nimi on õige."},
    {"QFileDialog", "Are you sure you want to delete '%1'?", u"MSG_FILE_DELETE",
     u"Kas kustutada '%1'?"},
    {"QFileDialog", "'%1' is write protected.\nDo you want to delete it anyway?",
     u"MSG_FILE_DELETE_PROTECTED", u"'%1' on kirjutuskaitstud.\nKas kustutada see ikkagi?"},
    {"QFileDialog", "Could not delete directory.", u"ERR_FOLDER_DELETE",
     u"Kausta ei õnnestunud kustutada."},
    {"QFileSystemModel", "Name", u"LB_COLUMN_NAME", u"Nimi"},
    {"QFileSystemModel", "Size", u"LB_COLUMN_SIZE", u"Suurus"},
    {"QFileSystemModel", "Type", u"LB_COLUMN_TYPE", u"Tüüp"},
    {"QFileSystemModel", "Kind", u"LB_COLUMN_TYPE", u"Tüüp"},
    {"QFileSystemModel", "Date Modified", u"LB_COLUMN_MODIFIED", u"Muudetud"},
    {"QFileSystemModel", "Computer", u"LB_COMPUTER", u"Arvuti"},
    {"QFileSystemModel", "My Computer", u"LB_COMPUTER", u"Arvuti"},
    {"QAbstractFileIconProvider", "Drive", u"LB_DRIVE", u"Ketas"},
    {"QAbstractFileIconProvider", "Folder", u"LB_FOLDER", u"Kaust"},
    {"QAbstractFileIconProvider", "File Folder", u"LB_FOLDER", u"Kaust"},
    {"QAbstractFileIconProvider", "Shortcut", u"LB_LINK", u"Viit"},
    {"QAbstractFileIconProvider", "Alias", u"LB_LINK", u"Viit"},
    {"QAbstractFileIconProvider", "Unknown", u"LB_UNKNOWN", u"Tundmatu"},

    // Context menus of text fields, text views, number fields and scroll bars.
    {"QLineEdit", "&Undo", u"BT_UNDO", u"Võta tagasi"},
    {"QLineEdit", "&Redo", u"BT_REDO", u"Tee uuesti"},
    {"QLineEdit", "Cu&t", u"BT_CUT", u"Lõika"},
    {"QLineEdit", "&Copy", u"BT_COPY", u"Kopeeri"},
    {"QLineEdit", "&Paste", u"BT_PASTE", u"Kleebi"},
    {"QLineEdit", "Delete", u"BT_DELETE", u"Kustuta"},
    {"QLineEdit", "Select All", u"BT_SELECT_ALL", u"Vali kõik"},
    {"QWidgetTextControl", "&Undo", u"BT_UNDO", u"Võta tagasi"},
    {"QWidgetTextControl", "&Redo", u"BT_REDO", u"Tee uuesti"},
    {"QWidgetTextControl", "Cu&t", u"BT_CUT", u"Lõika"},
    {"QWidgetTextControl", "&Copy", u"BT_COPY", u"Kopeeri"},
    {"QWidgetTextControl", "Copy &Link Location", u"BT_COPY_LINK", u"Kopeeri lingi aadress"},
    {"QWidgetTextControl", "&Paste", u"BT_PASTE", u"Kleebi"},
    {"QWidgetTextControl", "Delete", u"BT_DELETE", u"Kustuta"},
    {"QWidgetTextControl", "Select All", u"BT_SELECT_ALL", u"Vali kõik"},
    {"QAbstractSpinBox", "&Select All", u"BT_SELECT_ALL", u"Vali kõik"},
    {"QAbstractSpinBox", "&Step up", u"BT_STEP_UP", u"Suurenda"},
    {"QAbstractSpinBox", "Step &down", u"BT_STEP_DOWN", u"Vähenda"},
    {"QScrollBar", "Scroll here", u"BT_SCROLL_HERE", u"Keri siia"},
    {"QScrollBar", "Top", u"BT_SCROLL_TOP", u"Algusesse"},
    {"QScrollBar", "Bottom", u"BT_SCROLL_BOTTOM", u"Lõppu"},
    {"QScrollBar", "Left edge", u"BT_SCROLL_LEFT_EDGE", u"Vasakusse serva"},
    {"QScrollBar", "Right edge", u"BT_SCROLL_RIGHT_EDGE", u"Paremasse serva"},
    {"QScrollBar", "Page up", u"BT_PAGE_UP", u"Lehekülg üles"},
    {"QScrollBar", "Page down", u"BT_PAGE_DOWN", u"Lehekülg alla"},
    {"QScrollBar", "Page left", u"BT_PAGE_LEFT", u"Lehekülg vasakule"},
    {"QScrollBar", "Page right", u"BT_PAGE_RIGHT", u"Lehekülg paremale"},
    {"QScrollBar", "Scroll up", u"BT_SCROLL_UP", u"Keri üles"},
    {"QScrollBar", "Scroll down", u"BT_SCROLL_DOWN", u"Keri alla"},
    {"QScrollBar", "Scroll left", u"BT_SCROLL_LEFT", u"Keri vasakule"},
    {"QScrollBar", "Scroll right", u"BT_SCROLL_RIGHT", u"Keri paremale"},

    // The colour chooser of the style dialogs.
    {"QColorDialog", "Select Color", u"WN_COLOR", u"Vali värv"},
    {"QColorDialog", "Hu&e:", u"LB_COLOR_HUE", u"Toon:"},
    {"QColorDialog", "&Sat:", u"LB_COLOR_SATURATION", u"Küllastus:"},
    {"QColorDialog", "&Val:", u"LB_COLOR_VALUE", u"Heledus:"},
    {"QColorDialog", "&Red:", u"LB_COLOR_RED", u"Punane:"},
    {"QColorDialog", "&Green:", u"LB_COLOR_GREEN", u"Roheline:"},
    {"QColorDialog", "Bl&ue:", u"LB_COLOR_BLUE", u"Sinine:"},
    {"QColorDialog", "A&lpha channel:", u"LB_COLOR_ALPHA", u"Katvus:"},
    {"QColorDialog", "&HTML:", u"LB_COLOR_HTML", u"HTML:"},
    {"QColorDialog", "&Basic colors", u"LB_BASIC_COLORS", u"Põhivärvid"},
    {"QColorDialog", "&Custom colors", u"LB_CUSTOM_COLORS", u"Omavärvid"},
    {"QColorDialog", "&Add to Custom Colors", u"BT_ADD_CUSTOM_COLOR", u"Lisa omavärvidesse"},
    {"QColorDialog", "&Pick Screen Color", u"BT_PICK_SCREEN_COLOR", u"Vali ekraanilt"},
    {"QColorDialog", "Cursor at %1, %2\nPress ESC to cancel", u"LB_PICK_SCREEN_COLOR",
     u"Kursor: %1, %2\nLoobumiseks vajuta Esc"},
};

}  // namespace

// The text table given here is the one translate looks every key up in; parent decides who deletes
// the translator.
CProgramTranslator::CProgramTranslator(const CTextTable& t, QObject* parent)
    : QTranslator(parent), table(t)
{
}

// Looks for the row whose source and context both match exactly, case and ampersands included, and
// returns the first such row. Context matters: "Open" under QPlatformTheme gives BT_OPEN, while
// "Open" under QFileDialog gives WN_OPEN.
const QtTextRow* CProgramTranslator::Find(const char* context, const char* sourceText)
{
    // Qt may call with a null context or source; no row is matched then rather than passing null
    // to strcmp.
    if (!context || !sourceText)
        return nullptr;
    // A linear scan over the whole table on every call. The source is compared first, since it
    // differs between most rows while many rows share a context.
    for (const QtTextRow& row : kRows)
        if (std::strcmp(row.source, sourceText) == 0 && std::strcmp(row.context, context) == 0)
            return &row;
    return nullptr;
}

// The disambiguation and count arguments are ignored, so a text is matched by context and source
// alone and plural forms are not chosen.
QString CProgramTranslator::translate(const char* context, const char* sourceText, const char*,
                                      int) const
{
    const QtTextRow* row = Find(context, sourceText);
    // An empty QString tells Qt this translator has no text, so Qt uses another installed
    // translator or the untranslated source.
    if (!row)
        return QString();
    // The key is looked up in the table, and the row's default text is given when the table has no
    // text for it.
    return GetUIText(table, CStrW(row->key), CStrW(row->def));
}

// Installs one translator per application, owned by that application.
void InstallProgramTranslator()
{
    static QPointer<CProgramTranslator> installed;  // null again once its application is gone
    // Does nothing while a translator is still alive or before the application object exists, so a
    // call made too early installs nothing and must be repeated later.
    if (installed || !QCoreApplication::instance())
        return;
    // Native dialogs are turned off so that file and colour dialogs are Qt's own widgets, whose
    // texts reach translate through the table rows.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // Parenting to the application makes it delete the translator when it is destroyed, which is
    // what resets the guarded pointer.
    installed = new CProgramTranslator(TheAppData(), QCoreApplication::instance());
    // Installing makes Qt send its translation requests here from now on, alongside any other
    // installed translators.
    QCoreApplication::installTranslator(installed);
}
