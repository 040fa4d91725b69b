/*
 * Keeps the card's image URL, name and hint in the settings file and brings them into labels.
 * refresh() hands out the cached card first and, when needed, posts a request whose answer is
 * saved and handed out again. Images take a separate path: applyQrToLabel() downloads the URL and
 * falls back to the local resource, then to the placeholder. Both network paths finish
 * asynchronously, so their handlers check that the context or label still exists before using it.
 */
#include "WechatOaBrandCache.h"

#include "AccountRemoteImage.h"

#include "CaptureExportPaths.h"
#include "ScreenNetApiInterface.h"
#include "ScreenNetReply.h"

#include <platform/SettingsFile.h>

#include <QDebug>
#include <QImage>
#include <QLabel>
#include <QNetworkReply>
#include <QPixmap>
#include <QPointer>
#include <QStyle>

namespace {

const QString kQrcodeUrlKey = QStringLiteral("wechatOa/qrcodeUrl");
const QString kNameKey = QStringLiteral("wechatOa/name");
const QString kHintKey = QStringLiteral("wechatOa/hint");
const char kPlaceholderProperty[] = "aboutQrPlaceholder";
// The card's texts are the server's word: stored and shown only this long.
constexpr int kMaxNameChars = 128;
constexpr int kMaxHintChars = 500;
constexpr int kMaxUrlChars = 2048;
// The URL a label waits for; an answer for any other URL arrived too late.
const char kPendingUrlProperty[] = "wechatOaQrPendingUrl";

void setQrPixmap(QLabel* label, const QPixmap& pixmap, int size)
{
    if (!label || pixmap.isNull()) {
        qWarning() << "[Screenshot] setQrPixmap aborted: label is null or pixmap is empty";
        return;
    }
    label->setProperty(kPlaceholderProperty, false);
    // The longer side becomes `size` and the proportions stay: a 200 x 100 image with size 120 is
    // shown as 120 x 60.
    label->setPixmap(pixmap.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void setQrPlaceholder(QLabel* label)
{
    if (!label) {
        qWarning() << "[Screenshot] setQrPlaceholder aborted: label is null";
        return;
    }
    label->clear();
    label->setText(QStringLiteral("QR"));
    label->setProperty(kPlaceholderProperty, true);
    // A style sheet rule that selects on a dynamic property is not evaluated again when the
    // property changes; taking the style off and putting it back forces that.
    label->style()->unpolish(label);
    label->style()->polish(label);
}

// The shipped image is a 1 x 1 stand-in, which counts as no image.
bool tryLocalResourceQr(QLabel* label, int size)
{
    const QPixmap pixmap(QStringLiteral(":/resource/about/wechat-oa-qr.png"));
    if (!pixmap.isNull() && pixmap.width() >= 2 && pixmap.height() >= 2) {
        setQrPixmap(label, pixmap, size);
        return true;
    }
    // The placeholder is already on the label when false is returned, so callers need no further
    // step.
    setQrPlaceholder(label);
    return false;
}

QString dataText(const QJsonObject& data, const char* member, int maxChars)
{
    return screenNetText(data, member, maxChars).trimmed();
}

} // namespace

WechatOaBrand WechatOaBrandCache::loadCached()
{
    const SettingsFile settings(screenshotSettingsPath());
    WechatOaBrand stored;
    stored.qrcodeUrl = settings.value(kQrcodeUrlKey).toString().trimmed();
    stored.name = settings.value(kNameKey).toString().trimmed();
    stored.hint = settings.value(kHintKey).toString().trimmed();
    WechatOaBrand brand;
    // A stored name of 200 characters comes back as 128 and differs from the stored one, which
    // triggers the save below. On the next load both are equal and nothing is written.
    brand.qrcodeUrl = screenNetCapped(stored.qrcodeUrl, kMaxUrlChars);
    brand.name = screenNetCapped(stored.name, kMaxNameChars);
    brand.hint = screenNetCapped(stored.hint, kMaxHintChars);
    // A card stored whole by an earlier version is cut down once, so the file shrinks again.
    if (brand.qrcodeUrl != stored.qrcodeUrl || brand.name != stored.name || brand.hint != stored.hint)
        saveCached(brand);
    return brand;
}

// Values are stored as given. The length limits are applied by the callers in this class before
// they get here.
void WechatOaBrandCache::saveCached(const WechatOaBrand& brand)
{
    SettingsFile settings(screenshotSettingsPath());
    settings.setValue(kQrcodeUrlKey, brand.qrcodeUrl);
    settings.setValue(kNameKey, brand.name);
    settings.setValue(kHintKey, brand.hint);
    settings.sync();
}

void WechatOaBrandCache::refresh(ScreenNetApiInterface* api, QObject* context, bool force,
                                 const std::function<void(const WechatOaBrand&)>& onBrand)
{
    const WechatOaBrand cached = loadCached();
    if (onBrand)
        onBrand(cached);
    if (!api || !context) {
        qWarning() << "[Screenshot] wechat OA brand refresh aborted: api or context is null";
        return;
    }
    // An unforced call stops here only when the cache has an image URL and at least one of name
    // and hint; a card with texts but no URL is asked for again.
    if (!force && cached.hasRemoteText() && !cached.qrcodeUrl.isEmpty())
        return;

    QNetworkReply* reply = api->postJson(QStringLiteral("/client_brand"), QJsonObject{{QStringLiteral("productId"), 1}},
                                         Anonymous);
    if (!reply) {
        qWarning() << "[Screenshot] wechat OA brand refresh aborted: reply is null";
        return;
    }
    // The reply goes also when the context went first and the handler below never runs.
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    const QPointer<QObject> guard(context);
    // With `context` as the receiver, Qt drops this connection when the context is destroyed, so
    // `onBrand` is not called for an owner that is gone.
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, guard, onBrand] {
        // The cache is read again rather than captured, so after a failure the callback gets what
        // is stored now, not what was stored when the request went out.
        WechatOaBrand brand = loadCached();
        QJsonObject data;
        QString message;
        bool businessFailure = false;
        if (screenNetReadReply(reply, data, message, businessFailure)) {
            brand.qrcodeUrl = dataText(data, "wechatOaQrcodeUrl", kMaxUrlChars);
            brand.name = dataText(data, "wechatOaName", kMaxNameChars);
            brand.hint = dataText(data, "wechatOaHint", kMaxHintChars);
            saveCached(brand);
        }
        // The connection above has already scheduled the deletion; a second deleteLater() on the
        // same object has no further effect.
        reply->deleteLater();
        if (guard && onBrand)
            onBrand(brand);
    });
}

void WechatOaBrandCache::applyQrToLabel(QLabel* label, const QString& url, ScreenNetApiInterface* api,
                                        QObject* context, int size)
{
    if (!label) {
        qWarning() << "[Screenshot] applyQrToLabel aborted: label is null";
        return;
    }
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);

    const QString target = url.trimmed();
    // Set before any early return, so that even a call with an empty URL makes a running download
    // stale. If A is requested and then B, the answer for A finds B in the property and leaves the
    // label alone.
    label->setProperty(kPendingUrlProperty, target);
    if (target.isEmpty()) {
        tryLocalResourceQr(label, size);
        return;
    }
    if (!api || !context) {
        qWarning() << "[Screenshot] applyQrToLabel aborted: api or context is null, falling back to local resource";
        tryLocalResourceQr(label, size);
        return;
    }
    QNetworkReply* reply = AccountRemoteImage::fetch(api, target);
    if (!reply) {
        qWarning() << "[Screenshot] applyQrToLabel aborted: reply is null, falling back to local resource";
        tryLocalResourceQr(label, size);
        return;
    }
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    const QPointer<QLabel> guard(label);
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, guard, size, target] {
        reply->deleteLater();
        // A later call for the same label has taken over.
        if (!guard || guard->property(kPendingUrlProperty).toString() != target)
            return;
        QImage image;
        image.loadFromData(AccountRemoteImage::imageBytes(reply));
        // Data that does not decode gives a null image. That case and a 1 x 1 image both end in
        // the local fallback, so the label is never left blank by a failed download.
        if (!image.isNull() && image.width() > 1 && image.height() > 1)
            setQrPixmap(guard, QPixmap::fromImage(image), size);
        else
            tryLocalResourceQr(guard, size);
    });
}

void WechatOaBrandCache::applyTextLabels(QLabel* nameLabel, QLabel* hintLabel, const WechatOaBrand& brand,
                                         const QString& fallbackName, const QString& fallbackHint)
{
    // The server's words are shown as text, never as markup.
    if (nameLabel) {
        // Capped again here because the brand may come from a caller and need not have passed
        // through loadCached().
        const QString name = screenNetCapped(brand.name.trimmed(), kMaxNameChars);
        nameLabel->setTextFormat(Qt::PlainText);
        nameLabel->setText(name.isEmpty() ? fallbackName : name);
    }
    if (hintLabel) {
        const QString hint = screenNetCapped(brand.hint.trimmed(), kMaxHintChars);
        hintLabel->setTextFormat(Qt::PlainText);
        hintLabel->setText(hint.isEmpty() ? fallbackHint : hint);
    }
}
