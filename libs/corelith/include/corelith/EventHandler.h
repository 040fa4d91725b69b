#pragma once

#include <corelith/corelith_export.h>

class Event;

// Base of every bus subscriber. A subscriber calls AppEventBus::unsubscribeAll(this)
// before it is destroyed.
class CORELITH_EXPORT EventHandler
{
public:
    virtual ~EventHandler();
    virtual void handleEvent(const Event& event) = 0;
};
