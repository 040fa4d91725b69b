#pragma once

#include <QJsonObject>

// The signed-in account as "config/screenshot.ini" keeps it: what a successful login stores,
// what signing out and dropping the cache remove, and the product id of login requests. The
// settings dialog and AccountNetworkFacade act through here.
class AccountStoredLogin
{
public:
    AccountStoredLogin() = delete;

    // `data` is the reply data of a successful login. A field that is missing or empty
    // removes its value: a reply without "token" leaves nobody signed in.
    static void saveWechatLogin(const QJsonObject& data);
    // Signing out: the whole login, with its login type and methods; keeps the sign-in e-mail
    // history and the product id.
    static void clearWechatLogin();
    // Dropping the cached session: as signing out, but the login type and methods stay.
    static void clearAccountCache();
    // "account/lmktProductId", 1 unless a larger number is stored.
    static int lmktProductId();
};
