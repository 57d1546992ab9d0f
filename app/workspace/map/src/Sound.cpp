#include "workspace/map/Sound.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>
#include <map>
#include <memory>

#include "shell/AppData.h"
#include "shell/AppLog.h"
#include "shell/FileRoutines.h"
#include "shell/gui/ThemedControls.h"

namespace {

SoundHook& Hook()
{
    static SoundHook hook;
    return hook;
}

// One effect per file, kept while the application lives: an effect plays only while it exists.
// The application owns the effects, so they go before Qt Multimedia's own sample cache, which
// is torn down at the process's exit.
void PlayFile(const CStrW& path)
{
    static std::map<std::u16string, QPointer<QSoundEffect>> effects;
    QPointer<QSoundEffect>& effect = effects[std::u16string(path.View())];
    if (!effect) {
        effect = new QSoundEffect(QCoreApplication::instance());
        effect->setSource(QUrl::fromLocalFile(QStr(path)));
    }
    effect->play();
}

}  // namespace

SoundHook SetSoundHook(SoundHook hook)
{
    SoundHook previous = std::move(Hook());
    Hook() = std::move(hook);
    return previous;
}

void PlayProgramSound(const CStrW& fileName)
{
    CStrW path = TheAppData().programFolder;
    path.Append(fileName);
    WriteAppLog(&TheAppLog(), 3, u"Play sound %s", path);
    if (Hook()) {
        Hook()(path);
        return;
    }
    if (FileExists(path))
        PlayFile(path);
}
