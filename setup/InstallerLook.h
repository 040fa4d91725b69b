#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>

class QCheckBox;
class QFrame;
class QLabel;
class QMargins;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace lmScreenSetup {

// The installer windows' shared look: one accent colour with its hover and pressed shades, the
// two style sheets each dialog applies to itself, and the small builders both dialogs use.
class InstallerLook
{
public:
    InstallerLook() = delete;

    // The installer's own icon (":/setup/app.ico"), its resources loaded on first use.
    static QIcon appIcon();
    static QString appIconPath();

    static QColor accent();        // #0153e5
    static QColor accentHover();   // #0147c2
    static QColor accentPressed(); // #003a9c
    static QColor bannerEnd();
    static QColor bannerTagline();

    static QString wizardStyleSheet();
    static QString uninstallStyleSheet();

    // A page of a window's stack: a widget whose column has these margins and spacing.
    static QVBoxLayout* createPage(QWidget* parent, const QMargins& margins, int spacing);
    // A label the style sheet finds by its object name.
    static QLabel* createLabel(const QString& text, const char* objectName, QWidget* parent, bool wordWrap = false);
    // A push button the style sheet finds by its object name, with the pointing-hand cursor.
    static QPushButton* createButton(const QString& text, const char* objectName, QWidget* parent);
    // The 72 px footer on the given background: its row (a QHBoxLayout, footer->layout()) holds
    // a stretch, so the buttons added to it sit on the right.
    static QWidget* createFooter(QWidget* parent, const char* objectName, const QColor& background);
    // The one-pixel line above a footer.
    static QFrame* createFooterSeparator(QWidget* parent);
    // "setupCard": a pale rounded panel without a frame shape.
    static QFrame* createCard(QWidget* parent);
    // "uninstallOptionCard" around `box`; a non-empty `inlineText` shows below the box (in red,
    // wrapped, never cut) only while the box is ticked.
    static QFrame* createOptionCard(QWidget* parent, QCheckBox* box, const QString& inlineText);
    // Trimmed, blanks dropped, native separators, joined by the fullwidth semicolon.
    static QString formatInlinePaths(const QStringList& paths);
    // The white waste-bin glyph of the uninstall button, 20 x 20.
    static QIcon uninstallButtonIcon();
    // "1.0 MB", "2.00 GB", or the "Unknown" text for nothing.
    static QString formatByteSize(qint64 bytes);
    // Clears a state property's old look: the style sheet matches properties only when polished.
    static void repolish(QWidget* widget);
};

} // namespace lmScreenSetup
