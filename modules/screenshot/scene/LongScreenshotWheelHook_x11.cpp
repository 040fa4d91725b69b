#include "LongScreenshotWheelHook.h"

#include "SelectAreaRectItem.h"

#include <QDebug>
#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <memory>

namespace {

// XInput2 raw button events on a connection of our own: raw events go to every client that
// selects them on the root window, whichever window has the pointer, and selecting them takes
// nothing away from that window (no grab), so the wheel turn still scrolls it.
class LongScreenshotWheelNativeFilter
{
public:
    ~LongScreenshotWheelNativeFilter() { closeConnection(); }

    void setTarget(SelectAreaRectItem* item)
    {
        target = item;
        if (!item) {
            closeConnection();
            return;
        }
        if (connection)
            return;
        if (!openConnection())
            qWarning() << "[Screenshot][LongStitch] failed to install mouse wheel hook";
    }

    bool installed() const { return connection != nullptr; }

    // The wheel is buttons 4 (up) and 5 (down), 6 and 7 for the horizontal wheel; each press is
    // one notch. Positive deltas scroll up, as Qt and the stitcher count.
    static int deltaForButton(quint32 button)
    {
        switch (button) {
        case 4: case 6: return 120;
        case 5: case 7: return -120;
        default: return 0;
        }
    }

    SelectAreaRectItem* target = nullptr;

private:
    bool openConnection()
    {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (!c || xcb_connection_has_error(c)) {
            if (c)
                xcb_disconnect(c);
            return false;
        }
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_input_id);
        if (!ext || !ext->present) {
            xcb_disconnect(c);
            return false;
        }
        // Raw events reach a client whatever it grabs only from XInput 2.1 on.
        xcb_input_xi_query_version_reply_t* version =
            xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr);
        const bool recent = version && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 1));
        std::free(version);
        if (!recent) {
            xcb_disconnect(c);
            return false;
        }
        struct {
            xcb_input_event_mask_t head;
            uint32_t mask;
        } selection;
        selection.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
        selection.head.mask_len = 1;
        selection.mask = XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_generic_error_t* error = xcb_request_check(c, xcb_input_xi_select_events_checked(c, root, 1, &selection.head));
        if (error) {
            std::free(error);
            xcb_disconnect(c);
            return false;
        }
        connection = c;
        opcode = ext->major_opcode;
        notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [this] { readEvents(); });
        return true;
    }

    void closeConnection()
    {
        notifier.reset();
        if (connection)
            xcb_disconnect(connection);
        connection = nullptr;
    }

    void readEvents()
    {
        QList<int> deltas;
        while (connection) {
            xcb_generic_event_t* event = xcb_poll_for_event(connection);
            if (!event)
                break;
            if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
                auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
                if (generic->extension == opcode && generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
                    auto* raw = reinterpret_cast<xcb_input_raw_button_press_event_t*>(event);
                    if (const int delta = deltaForButton(raw->detail))
                        deltas.append(delta);
                }
            }
            std::free(event);
        }
        if (connection && xcb_connection_has_error(connection)) {
            qWarning() << "[Screenshot][LongStitch] mouse wheel hook lost its connection";
            closeConnection();
        }
        // The target may end the mode (and remove this hook) while handling a delta.
        for (int delta : std::as_const(deltas)) {
            if (!target)
                break;
            target->processLongScreenshotDelta(delta);
        }
    }

    xcb_connection_t* connection = nullptr;
    quint8 opcode = 0;
    std::unique_ptr<QSocketNotifier> notifier;
};

LongScreenshotWheelNativeFilter& longScreenshotWheelFilter()
{
    static LongScreenshotWheelNativeFilter filter;
    return filter;
}

} // namespace

void setLongScreenshotWheelHookTarget(SelectAreaRectItem* item)
{
    longScreenshotWheelFilter().setTarget(item);
}

void removeLongScreenshotWheelHook()
{
    longScreenshotWheelFilter().setTarget(nullptr);
}

bool longScreenshotWheelHookInstalled()
{
    return longScreenshotWheelFilter().installed();
}

SelectAreaRectItem* longScreenshotWheelHookTarget()
{
    return longScreenshotWheelFilter().target;
}
