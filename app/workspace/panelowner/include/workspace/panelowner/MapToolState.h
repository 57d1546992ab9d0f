// The map dialog's tool state beside the map's own tool (which the map control keeps): the
// select-several toggle, and the one notice its followers get whenever the tool, the toggle, a
// shown panel, the selection or the GPS state changes. The side tool panel, the selection bar and
// the edit strip follow it; changes made in one step are held and give one notice at the step's
// end.
#pragma once

#include <QMetaObject>
#include <functional>
#include <vector>

class QObject;

class MapToolState {
public:
    using Follower = std::function<void()>;

    MapToolState() = default;
    ~MapToolState();
    MapToolState(const MapToolState&) = delete;
    MapToolState& operator=(const MapToolState&) = delete;

    bool IsSelectSeveral() const { return selectSeveral; }
    // Sets the select-several toggle; a change is noticed.
    void SetSelectSeveral(bool on);

    // Calls the follower at every notice, in the order followed, until the context object is
    // destroyed (a null context: as long as this state lives).
    void Follow(const QObject* context, Follower follower);
    // Tells the followers that the state changed: now, or once when the outermost hold ends.
    void Notice();
    // No notice at all from now on (the dialog is being destroyed).
    void Silence() { silent = true; }
    // The notices given so far (held ones counted once, when given).
    int NoticeCount() const { return notices; }

    // Holds the notices of one step while it lives; at its end the followers get one notice
    // when any was asked for meanwhile.
    class Hold {
    public:
        explicit Hold(MapToolState& state);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        MapToolState& state;
    };

private:
    struct Entry {
        int id;
        Follower follower;
        QMetaObject::Connection end;  // the end of the context, which ends the following
    };
    void Unfollow(int id);

    bool selectSeveral = false;
    bool silent = false;
    int holds = 0;
    bool pending = false;
    int notices = 0;
    int nextId = 0;
    std::vector<Entry> followers;
};
