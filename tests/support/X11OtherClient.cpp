/*
 * Acts as a second X client that takes, tries and gives back passive key grabs on the root window,
 * and changes server state such as the keyboard map. Keysyms pass through keycode() to become the
 * key codes the protocol wants, and a refused grab comes back as a return value. sync() follows a
 * request without a reply where the next step depends on it.
 */
#include "X11OtherClient.h"

#include <QList>

#include <chrono>
#include <cstdlib>
#include <thread>

X11OtherClient::X11OtherClient()
{
    m_c = xcb_connect(nullptr, nullptr);
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    m_symbols = xcb_key_symbols_alloc(m_c);
}

X11OtherClient::~X11OtherClient()
{
    xcb_key_symbols_free(m_symbols);
    xcb_disconnect(m_c);
}

void X11OtherClient::sync()
{
    // The server handles one connection's requests in order, so this reply comes after the earlier
    // ones are done; its content is not used.
    std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
}

int X11OtherClient::grab(quint32 modifiers, quint32 keysym)
{
    xcb_generic_error_t* error = xcb_request_check(
        m_c, xcb_grab_key_checked(m_c, 1, m_root, uint16_t(modifiers), keycode(keysym), XCB_GRAB_MODE_ASYNC,
                                  XCB_GRAB_MODE_ASYNC));
    const int code = error ? error->error_code : 0;
    std::free(error);
    return code;
}

void X11OtherClient::ungrab(quint32 modifiers, quint32 keysym)
{
    xcb_ungrab_key(m_c, keycode(keysym), m_root, uint16_t(modifiers));
    // Handled by the server before the program grabs next.
    sync();
}

bool X11OtherClient::holdWithEveryLock(quint32 modifiers, quint32 keysym)
{
    // Key code 0 stands for any key in a grab request, so a keysym without a key stops here.
    if (keycode(keysym) == 0)
        return false;
    bool ok = true;
    // A passive grab matches its modifiers exactly, so each lock state needs its own: Control (4)
    // gives 4, 6, 20 and 22. The grab stands left of && so that it is still tried after a refusal.
    for (quint32 locks : {0u, quint32(XCB_MOD_MASK_LOCK), quint32(XCB_MOD_MASK_2),
                          quint32(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2)})
        ok = grab(modifiers | locks, keysym) == 0 && ok;
    return ok;
}

// A combination this connection already holds counts as free too, and is released by the trial.
bool X11OtherClient::isFree(quint32 modifiers, quint32 keysym)
{
    if (grab(modifiers, keysym) != 0)
        return false;
    ungrab(modifiers, keysym);
    return true;
}

bool X11OtherClient::isCodeFree(quint32 modifiers, xcb_keycode_t code)
{
    xcb_generic_error_t* error = xcb_request_check(
        m_c, xcb_grab_key_checked(m_c, 1, m_root, uint16_t(modifiers), code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::free(error);
    if (error)
        return false;
    xcb_ungrab_key(m_c, code, m_root, uint16_t(modifiers));
    sync();
    return true;
}

bool X11OtherClient::lockOn(quint32 mask)
{
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(m_c, xcb_query_pointer(m_c, m_root), nullptr);
    const bool on = reply && (reply->mask & mask);
    std::free(reply);
    return on;
}

void X11OtherClient::swapKeys(xcb_keycode_t a, xcb_keycode_t b)
{
    auto symbolsOf = [this](xcb_keycode_t code, uint8_t& perCode) {
        xcb_get_keyboard_mapping_reply_t* reply =
            xcb_get_keyboard_mapping_reply(m_c, xcb_get_keyboard_mapping(m_c, code, 1), nullptr);
        perCode = reply->keysyms_per_keycode;
        const xcb_keysym_t* first = xcb_get_keyboard_mapping_keysyms(reply);
        QList<xcb_keysym_t> symbols(first, first + perCode);
        std::free(reply);
        return symbols;
    };
    uint8_t perCode = 0;
    // Both keys are read before either is written, or the second would get its own symbols back.
    const QList<xcb_keysym_t> ofA = symbolsOf(a, perCode);
    const QList<xcb_keysym_t> ofB = symbolsOf(b, perCode);
    xcb_change_keyboard_mapping(m_c, 1, a, perCode, ofB.constData());
    xcb_change_keyboard_mapping(m_c, 1, b, perCode, ofA.constData());
    sync();
}

xcb_keycode_t X11OtherClient::keycode(quint32 keysym)
{
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
    const xcb_keycode_t code = codes ? codes[0] : 0;
    std::free(codes);
    return code;
}

void X11OtherClient::enableAutoRepeat()
{
    const uint32_t on[] = {XCB_AUTO_REPEAT_MODE_ON};
    xcb_change_keyboard_control(m_c, XCB_KB_AUTO_REPEAT_MODE, on);
    xcb_flush(m_c);
}

void X11OtherClient::holdServer(int ms)
{
    xcb_grab_server(m_c);
    // Sends the grab and waits until it holds; otherwise it could sit in xcb's buffer during the
    // sleep.
    sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    xcb_ungrab_server(m_c);
    sync();
}
