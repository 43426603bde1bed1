// The fake edge's update event (fake_edge.cpp): what the program's look at
// the installer's event finds. Back to "no event" at every ResetWorld.
#pragma once

#include <string>

struct FakeUpdateEvent {
    bool exists = false;
    bool set = false;
    std::string owner;  // its owner's SID text; "" when unreadable
    // The owner the program's own objects get; as Windows gives a user who is
    // not elevated, the fake's user.
    std::string ownDefaultOwner = "S-1-5-21-1-2-3-1001";
    int looks = 0;      // looks the program made, whatever they found
};
extern FakeUpdateEvent g_updateEvent;
