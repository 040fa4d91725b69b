/*
 * Reads pointer, buttons, keys and cursor image from the X server by request and reply. The
 * constructor connects, finds the root window, builds the keycode table and, where XFixes is
 * present, subscribes to cursor changes. Later calls drain the event queue before they trust the
 * table or the cursor serial, since both are kept current by events. When the connection fails,
 * the queries return empty values, and cursorPos falls back to Qt's position.
 */
#include "RecorderInputDevice_x11.h"

#include <QCursor>
#include <QGuiApplication>

#include <cstdlib>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <X11/keysym.h>

namespace {

template <typename T>
struct FreeDeleter {
    // xcb allocates replies with malloc, so they go back through free, not delete.
    void operator()(T* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter<T>>;

// Virtual-key codes of the keys the hints can name; the same numbers as the key table of the
// engine, so the engine's mapping stays the one place that names keys.
struct KeysymVk {
    quint32 keysym;
    quint8 vk;
};
// Searched by the unshifted keysym only. Letters, digits and function keys are missing because
// virtualKeyFromKeysyms works them out by range first.
constexpr KeysymVk kKeysymVks[] = {
    {XK_BackSpace, 8},     {XK_Tab, 9},           {XK_ISO_Left_Tab, 9},   {XK_Return, 13},
    {XK_KP_Enter, 13},     {XK_Shift_L, 16},      {XK_Shift_R, 16},       {XK_Control_L, 17},
    {XK_Control_R, 17},    {XK_Alt_L, 18},        {XK_Alt_R, 18},         {XK_ISO_Level3_Shift, 18},
    {XK_Pause, 19},        {XK_Caps_Lock, 20},    {XK_Escape, 27},        {XK_space, 32},
    {XK_Prior, 33},        {XK_Next, 34},         {XK_End, 35},           {XK_Home, 36},
    {XK_Left, 37},         {XK_Up, 38},           {XK_Right, 39},         {XK_Down, 40},
    {XK_Print, 44},        {XK_Insert, 45},       {XK_Delete, 46},        {XK_Super_L, 91},
    {XK_Super_R, 92},      {XK_Menu, 93},         {XK_KP_Multiply, 106},  {XK_KP_Add, 107},
    {XK_KP_Subtract, 109}, {XK_KP_Divide, 111},   {XK_Num_Lock, 144},     {XK_Scroll_Lock, 145},
    {XK_semicolon, 186},   {XK_equal, 187},       {XK_comma, 188},        {XK_minus, 189},
    {XK_period, 190},      {XK_slash, 191},       {XK_grave, 192},        {XK_bracketleft, 219},
    {XK_backslash, 220},   {XK_bracketright, 221}, {XK_apostrophe, 222},
};

} // namespace

struct RecorderInputDeviceX11::Native {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = XCB_NONE;
    quint8 xfixesFirstEvent = 0;

    // Closes the connection on every way out, including a constructor that stopped after
    // connecting because no screen matched.
    ~Native()
    {
        if (c)
            xcb_disconnect(c);
    }
};

RecorderInputDeviceX11::RecorderInputDeviceX11() : m_native(std::make_unique<Native>())
{
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    // A failed xcb_connect still returns an object that has to be disconnected. m_native->c stays
    // null here, which is what makes isConnected() false.
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        m_unavailableReason = QStringLiteral("cannot connect to the X server");
        return;
    }
    m_native->c = c;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // DISPLAY ":0.1" gives screen number 1, so the iterator moves on once; rem reaches 0 if there
    // are fewer screens.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        m_unavailableReason = QStringLiteral("the X server has no such screen");
        return;
    }
    m_native->root = it.data->root;
    rebuildKeycodeMap();

    // The cursor image is fetched only after the server says the cursor changed.
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (ext && ext->present) {
        // XFixes expects a client to agree on a version before its other requests. Without a
        // usable answer m_hasXfixes stays false and the engine draws its own cursor.
        Reply<xcb_xfixes_query_version_reply_t> version(
            xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
        if (version && version->major_version >= 2) {
            m_native->xfixesFirstEvent = ext->first_event;
            xcb_xfixes_select_cursor_input(c, m_native->root, XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR);
            // No reply is awaited here, so without the flush the subscription could sit in the
            // output buffer.
            xcb_flush(c);
            m_hasXfixes = true;
        }
    }
}

RecorderInputDeviceX11::~RecorderInputDeviceX11() = default;

bool RecorderInputDeviceX11::isConnected() const
{
    // An xcb connection error is final: once the server is gone this stays false, and a new device
    // is needed.
    return m_native->c && m_native->root != XCB_NONE && !xcb_connection_has_error(m_native->c);
}

int RecorderInputDeviceX11::virtualKeyFromKeysyms(quint32 unshifted, quint32 shifted)
{
    // Both letter cases give the capital's code: the keysym of c is 2 past XK_a, so 'A' + 2 = 67.
    if (unshifted >= XK_a && unshifted <= XK_z)
        return 'A' + int(unshifted - XK_a);
    if (unshifted >= XK_A && unshifted <= XK_Z)
        return 'A' + int(unshifted - XK_A);
    if (unshifted >= XK_0 && unshifted <= XK_9)
        return '0' + int(unshifted - XK_0);
    // Keypad digits sit on the second level while NumLock is off.
    for (quint32 sym : {unshifted, shifted}) {
        // A keypad key that sends End unshifted and XK_KP_1 shifted gives 96 + 1 = 97. This has to
        // run before the table, which looks at the unshifted level alone.
        if (sym >= XK_KP_0 && sym <= XK_KP_9)
            return 96 + int(sym - XK_KP_0);
    }
    if (unshifted >= XK_F1 && unshifted <= XK_F24)
        return 112 + int(unshifted - XK_F1);
    for (const KeysymVk& entry : kKeysymVks) {
        if (entry.keysym == unshifted)
            return entry.vk;
    }
    return 0;
}

void RecorderInputDeviceX11::rebuildKeycodeMap()
{
    // Cleared first, so after a failed request keys go unreported instead of keeping codes from
    // the old layout.
    m_vkOfKeycode.fill(0);
    xcb_connection_t* c = m_native->c;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int first = setup->min_keycode;
    // Keycodes lie in 8..255, so the count is at most 248 and fits the request's 8-bit field.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, xcb_keycode_t(first), quint8(count)), nullptr));
    if (!mapping)
        return;
    const int perKeycode = mapping->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int length = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
    // The reply is a flat list with perKeycode keysyms for each key; the last test stops before a
    // row the reply does not hold in full.
    for (int i = 0; i < count && perKeycode > 0 && (i + 1) * perKeycode <= length; ++i) {
        const quint32 unshifted = syms[i * perKeycode];
        const quint32 shifted = perKeycode > 1 ? syms[i * perKeycode + 1] : 0;
        m_vkOfKeycode[size_t(first + i)] = quint8(virtualKeyFromKeysyms(unshifted, shifted));
    }
}

void RecorderInputDeviceX11::drainEvents()
{
    if (!isConnected())
        return;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_native->c)) {
        // The top bit only marks events sent by another client, so it is masked off before
        // comparing.
        const quint8 type = event->response_type & 0x7f;
        if (m_hasXfixes && type == m_native->xfixesFirstEvent + XCB_XFIXES_CURSOR_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_xfixes_cursor_notify_event_t*>(event);
            // Several changes may be queued; the last one read wins, and the image is fetched
            // later on demand.
            m_serial = notify->cursor_serial;
        } else if (type == XCB_MAPPING_NOTIFY) {
            rebuildKeycodeMap();
        }
        // xcb hands over ownership of each polled event.
        std::free(event);
    }
}

bool RecorderInputDeviceX11::queryPointer(QPoint* root, Qt::MouseButtons* buttons)
{
    if (!isConnected())
        return false;
    Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(m_native->c, xcb_query_pointer(m_native->c, m_native->root), nullptr));
    if (!reply)
        return false;
    if (root)
        *root = QPoint(reply->root_x, reply->root_y);
    if (buttons) {
        Qt::MouseButtons down;
        // X numbers the middle button 2 and the right button 3, so the order differs from Qt's
        // usual listing.
        if (reply->mask & XCB_KEY_BUT_MASK_BUTTON_1)
            down |= Qt::LeftButton;
        if (reply->mask & XCB_KEY_BUT_MASK_BUTTON_3)
            down |= Qt::RightButton;
        if (reply->mask & XCB_KEY_BUT_MASK_BUTTON_2)
            down |= Qt::MiddleButton;
        *buttons = down;
    }
    return true;
}

QPoint RecorderInputDeviceX11::cursorPos()
{
    // Under Qt's own X11 platform QCursor::pos() is already in logical coordinates; on any
    // other platform (offscreen in tests) the server's pixels are the only answer there is.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return QCursor::pos();
    QPoint pos;
    if (!queryPointer(&pos, nullptr))
        return QCursor::pos();
    return pos;
}

Qt::MouseButtons RecorderInputDeviceX11::mouseButtons()
{
    Qt::MouseButtons buttons;
    // The result is left unread on purpose: on failure buttons keeps its empty value, which means
    // nothing held.
    queryPointer(nullptr, &buttons);
    return buttons;
}

std::bitset<256> RecorderInputDeviceX11::keysDown()
{
    std::bitset<256> down;
    if (!isConnected())
        return down;
    drainEvents(); // a keyboard mapping change first
    Reply<xcb_query_keymap_reply_t> keymap(
        xcb_query_keymap_reply(m_native->c, xcb_query_keymap(m_native->c), nullptr));
    if (!keymap)
        return down;
    // The reply holds one bit per keycode: keycode 38 is bit 6 of byte 4. X uses no keycodes below
    // 8.
    for (int keycode = 8; keycode < 256; ++keycode) {
        if (keymap->keys[keycode / 8] & (1u << (keycode % 8))) {
            // Several keycodes can share one code, so 16 stays set until both Shift keys are up.
            if (const int vk = m_vkOfKeycode[size_t(keycode)])
                down.set(size_t(vk));
        }
    }
    return down;
}

bool RecorderInputDeviceX11::hasCursorPictures() const
{
    return m_hasXfixes;
}

quint64 RecorderInputDeviceX11::cursorSerial()
{
    if (!m_hasXfixes || !isConnected())
        return 0;
    drainEvents();
    if (m_serial == 0)
        cursorPicture(); // learns the serial of the cursor shown before we listened
    return m_serial;
}

RecorderInputDevice::CursorPicture RecorderInputDeviceX11::cursorPicture()
{
    if (!m_hasXfixes || !isConnected())
        return {};
    // The cached picture is served while its serial matches the last one announced; a cursor event
    // breaks the match and forces a new fetch.
    if (m_serial != 0 && m_picture.serial == m_serial && !m_picture.image.isNull())
        return m_picture;
    xcb_connection_t* c = m_native->c;
    Reply<xcb_xfixes_get_cursor_image_reply_t> reply(
        xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
    if (!reply)
        return {};
    const int width = reply->width;
    const int height = reply->height;
    const int length = xcb_xfixes_get_cursor_image_cursor_image_length(reply.get());
    // The copy below reads width * height values, so a shorter reply is refused.
    if (width <= 0 || height <= 0 || length < width * height)
        return {};
    // XFixes hands out premultiplied ARGB, one 32-bit value per pixel, rows packed.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    const quint32* pixels = xcb_xfixes_get_cursor_image_cursor_image(reply.get());
    // Copied row by row into the image's own scan lines, because the reply is freed at the end of
    // this call.
    for (int y = 0; y < height; ++y)
        std::copy(pixels + y * width, pixels + (y + 1) * width, reinterpret_cast<quint32*>(image.scanLine(y)));
    // Takes the serial that came with the image, so cursorSerial() and the cached picture agree
    // even if the cursor changed since the last event.
    m_serial = reply->cursor_serial;
    m_picture.serial = reply->cursor_serial;
    m_picture.image = image;
    m_picture.hotspot = QPoint(reply->xhot, reply->yhot);
    return m_picture;
}
