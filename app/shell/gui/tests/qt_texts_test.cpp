// Qt's own texts (standard buttons, the file dialog, context menus) come from the program's text
// table: a question box and a file dialog show only texts of the chosen language.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>

#include <fstream>
#include <set>

#include "GuiTestUtil.h"
#include "platform/msgbox.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/MessageLayer.h"
#include "shell/AppData.h"
#include "shell/AppLog.h"
#include "shell/ProgramTranslator.h"
#include "shell/QtText.h"

// Texts in failure messages as text.
static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Every text of the window a person can read: its title, labels, buttons, tool tips, the
// entries of its lists, its column headers and place holder texts.
std::set<QString> ShownTexts(QWidget* window)
{
    std::set<QString> texts{window->windowTitle()};
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.append(window);
    for (QWidget* w : widgets) {
        if (!w->isVisibleTo(window) && w != window)
            continue;
        texts.insert(w->toolTip());
        if (auto* l = qobject_cast<QLabel*>(w))
            texts.insert(l->text());
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            texts.insert(b->text());
        if (auto* e = qobject_cast<QLineEdit*>(w))
            texts.insert(e->placeholderText());
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i)
                texts.insert(c->itemText(i));
        if (auto* h = qobject_cast<QHeaderView*>(w))
            if (h->model())
                for (int i = 0; i < h->count(); ++i)
                    if (!h->isSectionHidden(i))
                        texts.insert(h->model()->headerData(i, h->orientation()).toString());
    }
    texts.erase(QString());
    return texts;
}

// Texts that are Qt's own, untranslated: the source texts the program gives its own for, and
// the other English words of these windows.
std::vector<QString> EnglishTexts(const std::set<QString>& texts)
{
    static const char* const kContexts[] = {"QPlatformTheme", "QGnomeTheme", "QFileDialog",
                                            "QFileSystemModel", "QMessageBox"};
    static const char* const kWords[] = {
        "Look in", "File name", "Files of type", "Open", "Save", "Cancel", "Yes",       "No",
        "Back",    "Forward",   "Name",          "Size", "Type", "Date",   "Directory", "Folder"};
    std::vector<QString> english;
    for (const QString& t : texts) {
        QString bare = t;
        bare.remove(QLatin1Char('&'));
        bool found = false;
        for (const char* word : kWords)
            found = found || bare.contains(QLatin1String(word), Qt::CaseInsensitive);
        for (const char* context : kContexts)
            found = found || CProgramTranslator::Find(context, t.toUtf8().constData());
        if (found)
            english.push_back(t);
    }
    return english;
}

// The button texts of a message box.
std::vector<QString> ButtonTexts(QDialog* d)
{
    std::vector<QString> texts;
    if (auto* box = qobject_cast<QMessageBox*>(d))
        for (QAbstractButton* b : box->buttons())
            texts.push_back(b->text());
    std::sort(texts.begin(), texts.end());
    return texts;
}

class QtTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallProgramTranslator();
        InstallQtMessageBoxes();
    }
    void TearDown() override
    {
        SetModalRunHook({});
        SetMessageBoxHandler({});
    }
};

TEST_F(QtTexts, QuestionBoxShowsOnlyTheProgramsTexts)
{
    std::set<QString> shown;
    std::vector<QString> buttons;
    SetModalRunHook([&](QDialog* d) {
        d->show();
        Settle();
        shown = ShownTexts(d);
        buttons = ButtonTexts(d);
        Grab(d, "question-box");
        return int(QMessageBox::No);
    });
    EXPECT_FALSE(
        MessageQuestion(nullptr, nullptr, CStrW(u"Kustutamine"), u"Kas kustutada valitud objekt?"));
    EXPECT_EQ(buttons, (std::vector<QString>{QStringLiteral("Ei"), QStringLiteral("Jah")}));
    EXPECT_EQ(EnglishTexts(shown), std::vector<QString>());
    EXPECT_TRUE(shown.count(QStringLiteral("Kustutamine")));
    EXPECT_TRUE(shown.count(QStringLiteral("Kas kustutada valitud objekt?")));
}

// Every kind of box the program shows: the standard buttons in the program's words.
TEST_F(QtTexts, StandardButtonsOfEveryBox)
{
    const struct {
        UINT type;
        std::vector<QString> buttons;
    } cases[] = {
        {MB_OK, {QStringLiteral("OK")}},
        {MB_OKCANCEL, {QStringLiteral("Loobu"), QStringLiteral("OK")}},
        {MB_YESNO, {QStringLiteral("Ei"), QStringLiteral("Jah")}},
        {MB_YESNOCANCEL, {QStringLiteral("Ei"), QStringLiteral("Jah"), QStringLiteral("Loobu")}},
        {MB_RETRYCANCEL, {QStringLiteral("Loobu"), QStringLiteral("Proovi uuesti")}},
    };
    for (const auto& c : cases) {
        std::vector<QString> buttons;
        SetModalRunHook([&](QDialog* d) {
            buttons = ButtonTexts(d);
            return int(QMessageBox::Cancel);
        });
        MessageBox(nullptr, "Tekst", "Pealkiri", c.type);
        EXPECT_EQ(buttons, c.buttons) << c.type;
    }
}

// A language file that gives a key another text changes the button of the next box.
TEST_F(QtTexts, LanguageFileReplacesAButton)
{
    const QString folder = QDir::tempPath() + QStringLiteral("/qt-texts-lang");
    QDir().mkpath(folder);
    {
        std::ofstream f((folder + QStringLiteral("/Proov.lang")).toStdString(), std::ios::binary);
        const std::u16string text = u"\uFEFFBT_YES=Olgu\r\nbt_no = Pigem mitte\r\n";
        f.write(reinterpret_cast<const char*>(text.data()), std::streamsize(text.size() * 2));
    }
    CAppData& data = TheAppData();
    const CStrW language = data.GetLanguage();
    data.ListLanguages(FromQString(folder + QStringLiteral("/")));
    ASSERT_TRUE(data.LoadLanguage(CStrW(u"Proov")));
    std::vector<QString> buttons;
    SetModalRunHook([&](QDialog* d) {
        buttons = ButtonTexts(d);
        Grab(d, "question-box-language-file");
        return int(QMessageBox::Yes);
    });
    EXPECT_TRUE(MessageQuestion(nullptr, nullptr, CStrW(u"Küsimus"), u"Kas jätkata?"));
    data.SetText(CStrW(u"BT_YES"), CStrW());
    data.SetText(CStrW(u"BT_NO"), CStrW());
    data.SetLanguage(language);
    QDir(folder).removeRecursively();
    EXPECT_EQ(buttons,
              (std::vector<QString>{QStringLiteral("Olgu"), QStringLiteral("Pigem mitte")}));
}

// The file dialogs as the program makes them: Qt's own dialog, in the program's words.
TEST_F(QtTexts, FileDialogsShowOnlyTheProgramsTexts)
{
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs));
    const QString folder = QDir::tempPath() + QStringLiteral("/qt-texts-files");
    QDir().mkpath(folder);
    std::ofstream((folder + QStringLiteral("/metsad.gst")).toStdString()) << "x";
    const struct {
        const char* name;
        QFileDialog::AcceptMode mode;
        QString title;
        QString button;
    } cases[] = {
        {"file-dialog-open", QFileDialog::AcceptOpen, QStringLiteral("Ava"), QStringLiteral("Ava")},
        {"file-dialog-save", QFileDialog::AcceptSave, QStringLiteral("Salvesta nimega"),
         QStringLiteral("Salvesta")},
    };
    for (const auto& c : cases) {
        QFileDialog dialog(nullptr, QString(), folder, QStringLiteral("Kaardid (*.gst)"));
        dialog.setAcceptMode(c.mode);
        dialog.resize(640, 420);
        std::set<QString> shown;
        SetModalRunHook([&](QDialog* d) {
            d->show();
            SpinUntil([&] { return ShownTexts(d).count(QStringLiteral("metsad.gst")) > 0; }, 500);
            Settle();
            shown = ShownTexts(d);
            Grab(d, c.name);
            return int(QDialog::Rejected);
        });
        RunModal(&dialog);
        // The folder's path is the user's own text: words in it ("no" in a user's name) are
        // not the dialog's.
        std::set<QString> own = shown;
        std::erase_if(own, [&](const QString& t) { return t.contains(folder); });
        EXPECT_EQ(EnglishTexts(own), std::vector<QString>()) << c.name;
        EXPECT_EQ(dialog.windowTitle(), c.title) << c.name;
        for (const QString& t : {QStringLiteral("Kaust:"), QStringLiteral("Faili nimi:"),
                                 QStringLiteral("Failitüüp:"), QStringLiteral("Loobu"), c.button})
            EXPECT_TRUE(shown.count(t)) << c.name << " " << t.toStdString();
    }
    QDir(folder).removeRecursively();
}

// The context menu of a text field.
TEST_F(QtTexts, ContextMenuOfATextField)
{
    QLineEdit field;
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    std::vector<QString> entries;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            entries.push_back(a->text().section(QLatin1Char('\t'), 0, 0));  // without the keys
    EXPECT_EQ(entries,
              (std::vector<QString>{QStringLiteral("Võta tagasi"), QStringLiteral("Tee uuesti"),
                                    QStringLiteral("Lõika"), QStringLiteral("Kopeeri"),
                                    QStringLiteral("Kleebi"), QStringLiteral("Kustuta"),
                                    QStringLiteral("Vali kõik")}));
}

}  // namespace
