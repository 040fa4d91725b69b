#pragma once

#include "WechatOaBrand.h"

#include <functional>

class QLabel;
class QObject;
class ScreenNetApiInterface;

// The official-account card: cached in the settings file (group "wechatOa") so it shows at
// once, refreshed from "/client_brand" in the background, and put into labels with a local
// image and a "QR" text as fallbacks.
class WechatOaBrandCache
{
public:
    WechatOaBrandCache() = delete;

    static WechatOaBrand loadCached();
    static void saveCached(const WechatOaBrand& brand);

    // Calls `onBrand` with the cache at once; asks the server when `force` is set or the cache
    // is incomplete, and calls `onBrand` again with the answer (or the cache, after a failure)
    // unless `context` is gone by then.
    static void refresh(ScreenNetApiInterface* api, QObject* context, bool force,
                        const std::function<void(const WechatOaBrand&)>& onBrand);
    // Shows the image at `url`, else the local image, else the "QR" placeholder. Only the
    // last request for a label can change it.
    static void applyQrToLabel(QLabel* label, const QString& url, ScreenNetApiInterface* api, QObject* context,
                               int size);
    static void applyTextLabels(QLabel* nameLabel, QLabel* hintLabel, const WechatOaBrand& brand,
                                const QString& fallbackName, const QString& fallbackHint);
};
