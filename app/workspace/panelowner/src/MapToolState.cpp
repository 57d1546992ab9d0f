/*
 * Keeps the select-several toggle and the followers called at each notice. Notices asked while any
 * Hold lives set pending and become one notice when the outermost Hold ends. A follower given a
 * context is dropped when that context is destroyed.
 */
#include "workspace/panelowner/MapToolState.h"

#include <QObject>
#include <algorithm>

// Cuts the destroyed-links so that a context outliving this state never calls Unfollow on it.
MapToolState::~MapToolState()
{
    for (const Entry& e : followers)
        QObject::disconnect(e.end);
}

void MapToolState::SetSelectSeveral(bool on)
{
    if (selectSeveral == on)
        return;
    selectSeveral = on;
    Notice();
}

void MapToolState::Follow(const QObject* context, Follower follower)
{
    const int id = nextId++;
    QMetaObject::Connection end;
    if (context)
        end = QObject::connect(context, &QObject::destroyed, [this, id] { Unfollow(id); });
    followers.push_back({id, std::move(follower), end});
}

void MapToolState::Unfollow(int id)
{
    std::erase_if(followers, [id](const Entry& e) { return e.id == id; });
}

void MapToolState::Notice()
{
    if (silent)
        return;
    if (holds > 0) {
        pending = true;
        return;
    }
    ++notices;
    // A follower may make a panel that starts following: call the ones there are now, by id,
    // each only while it still follows.
    std::vector<int> ids;
    for (const Entry& e : followers)
        ids.push_back(e.id);
    for (int id : ids) {
        auto it = std::find_if(followers.begin(), followers.end(),
                               [id](const Entry& e) { return e.id == id; });
        if (it == followers.end())
            continue;
        // Copied, since the call may add or remove followers and move the entries.
        const Follower follower = it->follower;
        follower();
    }
}

MapToolState::Hold::Hold(MapToolState& s) : state(s)
{
    ++state.holds;
}

MapToolState::Hold::~Hold()
{
    // With two nested holds, the inner end leaves holds at 1 and returns; only the outer end
    // notices.
    if (--state.holds > 0 || !state.pending)
        return;
    state.pending = false;
    state.Notice();
}
