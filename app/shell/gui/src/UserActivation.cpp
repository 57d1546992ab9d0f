#include "UserActivation.h"

#include <QKeyEvent>

namespace {

// The most activations kept: more than a user makes within kActivationMs.
constexpr size_t kActivationsKept = 64;

// Whether a key pressed is one a browser counts: not a modifier, not Escape.
bool CountedKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
    case Qt::Key_Escape:
        return false;
    default:
        return true;
    }
}

// A key as the platform tells it: its scan code where there is one (the same for its press and
// release whatever the modifiers), else its key.
quint64 KeyOf(const QKeyEvent& event)
{
    return event.nativeScanCode() != 0 ? (quint64(1) << 32) | event.nativeScanCode()
                                       : quint64(quint32(event.key()));
}

}  // namespace

void CUserActivations::ButtonPressed(int button, qint64 now)
{
    Add({now, button}, now);
}

void CUserActivations::ButtonReleased(int button, qint64 now)
{
    for (Activation& held : activations)
        if (held.button == button) {
            held.button = 0;
            held.end = now;
        }
}

bool CUserActivations::KeyPressed(const QKeyEvent& event, qint64 now)
{
    KeyState& key = keys[KeyOf(event)];
    const bool repeat =
        key.down || (key.releasedAt != 0 && key.releasedAt == quint64(event.timestamp()));
    key.down = true;
    key.releasedAt = 0;
    if (!repeat && CountedKey(event.key()))
        Add({now}, now);
    return repeat;
}

void CUserActivations::KeyReleased(const QKeyEvent& event)
{
    KeyState& key = keys[KeyOf(event)];
    key.down = false;
    key.releasedAt = event.timestamp();
}

void CUserActivations::InputLost(qint64 now)
{
    keys.clear();
    for (Activation& held : activations)
        if (held.button != 0) {
            held.button = 0;
            held.end = now;
        }
}

bool CUserActivations::Take(Answer answer, qint64 arrived)
{
    Drop(arrived);
    for (Activation& activation : activations) {
        bool& answered = answer == Answer::Link ? activation.link : activation.copy;
        if (!answered && (activation.button != 0 || arrived - activation.end <= kActivationMs)) {
            answered = true;
            return true;
        }
    }
    return false;
}

void CUserActivations::Add(Activation activation, qint64 now)
{
    Drop(now);
    if (activations.size() >= kActivationsKept)
        activations.pop_front();
    activations.push_back(activation);
}

void CUserActivations::Drop(qint64 now)
{
    // Those past their time, and those answered with both, allow nothing more.
    std::erase_if(activations, [now](const Activation& a) {
        return (a.link && a.copy) || (a.button == 0 && now - a.end > kActivationMs);
    });
}
