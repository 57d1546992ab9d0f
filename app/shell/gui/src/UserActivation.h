// The user's activations of the page in the HTML view, as a browser counts them: what lets one
// link the browser program sends be followed and one text it copied reach the clipboard. A press
// of a mouse button (the second of a double click too) or of a key that is not a modifier, not
// Escape and not a held key's repeat is one activation; a button or key let go is none. A
// button's activation lasts while it is held and kActivationMs after it is let go, a key's
// kActivationMs after its press.
#pragma once

#include <QtGlobal>

#include <deque>
#include <map>

class QKeyEvent;

// The time an activation allows a link or copy after its input ended: twice what browsers keep
// one, since the engine sends a link of megabytes several seconds after the click on a busy
// machine (2 to 6 s at a load of 20 to 40; under a second on an idle one).
inline constexpr qint64 kActivationMs = 10000;

class CUserActivations {
public:
    enum class Answer { Link, Copy };

    // A mouse button pressed, or let go, at now (the channel's clock, CBrowserChannel::Now()).
    void ButtonPressed(int button, qint64 now);
    void ButtonReleased(int button, qint64 now);
    // A key pressed or let go; for a press, whether it is a held key's repeat, judged from the
    // key's own state (pressed while down, or pressed at the X time it was let go: the release
    // and press of the server's repeat), not from the platform's guess.
    bool KeyPressed(const QKeyEvent& event, qint64 now);
    void KeyReleased(const QKeyEvent& event);
    // The view lost the keyboard: what it holds as down is let go at now (their releases go
    // elsewhere).
    void InputLost(qint64 now);
    // The browser program was started anew: the activations made for the one before allow
    // nothing of it (the keys held stay held).
    void ProgramStarted() { activations.clear(); }
    // Whether an activation allows the answer whose header arrived at the time given: the oldest
    // that does is taken for it, and allows no other answer of its kind.
    bool Take(Answer answer, qint64 arrived);

private:
    struct Activation {
        qint64 end = 0;                   // when its input was let go (a key: pressed)
        int button = 0;                   // the button held (0: none)
        bool link = false, copy = false;  // answered already
    };
    struct KeyState {
        bool down = false;
        quint64 releasedAt = 0;  // the X time of its last release (0: none known)
    };
    void Add(Activation activation, qint64 now);
    void Drop(qint64 now);

    std::deque<Activation> activations;
    std::map<quint64, KeyState> keys;  // by scan code (else by key) as the platform tells them
};
