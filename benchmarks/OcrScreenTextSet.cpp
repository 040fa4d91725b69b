/*
 * Builds synthetic screenshots of common interface text, each paired with the exact rows of text
 * it shows, as ground truth for measuring OCR. For each kind of layout, language and content
 * variant, the builder picks a theme and a pixel size and hands a fresh page to a layout function.
 * That function measures its strings, queues shapes and text on the page and records the matching
 * reading-order rows beside them. Only afterwards is the page rendered, because its size follows
 * from what was queued. Drawing and recording are separate calls, so a layout has to keep the two
 * in step.
 */
#include "OcrScreenTextSet.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

// The brace lists in theme() fill these members by position, and they all have the same type.
// Reordering or inserting one compiles without complaint but shifts the colours, so both lists
// have to change with it.
struct Theme {
    QColor background;
    QColor panel;
    QColor text;
    QColor muted;
    QColor border;
    QColor accent;
    QColor accentText;
    // Inside of text boxes, unchecked check boxes and secondary dialog buttons. In the light theme
    // it equals the background, so there only the outline sets such a box off from the page.
    QColor field;
};

Theme theme(bool dark)
{
    if (dark)
        return {QColor(0x1e1e1e), QColor(0x2b2b2b), QColor(0xe6e6e6), QColor(0xa0a0a0), QColor(0x454545),
                QColor(0x3b82f6), QColor(0xffffff), QColor(0x252526)};
    return {QColor(0xffffff), QColor(0xf3f3f3), QColor(0x1f1f1f), QColor(0x5f6368), QColor(0xc8c8c8),
            QColor(0x2973f0), QColor(0xffffff), QColor(0xffffff)};
}

// A request rather than a guarantee: font() has no separate serif family for Chinese, so Serif and
// Sans give the same face there.
enum class Face { Sans, Serif, Mono };

// Bitmap-looking text, as terminals with bitmap fonts show it: no anti-aliasing, full hinting.
QFont font(const QString& language, Face face, int pixelSize, bool bold = false, bool bitmap = false)
{
    // Families are fixed by name so that measurements and line breaks repeat between runs. Where
    // one is not installed, Qt substitutes another, and widths, wrapping and picture sizes change
    // with it.
    QString family;
    if (language == QLatin1String("zh"))
        family = face == Face::Mono ? QStringLiteral("WenQuanYi Micro Hei Mono") : QStringLiteral("WenQuanYi Micro Hei");
    else if (face == Face::Mono)
        family = QStringLiteral("DejaVu Sans Mono");
    else if (face == Face::Serif)
        family = QStringLiteral("DejaVu Serif");
    else
        family = QStringLiteral("DejaVu Sans");
    QFont f(family);
    // Pixels rather than points, so the glyph size does not depend on the screen's DPI and matches
    // the size reported with the sample.
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setStyleStrategy(bitmap ? QFont::NoAntialias : QFont::PreferAntialias);
    if (bitmap)
        f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

// What a page draws, collected first so that the picture can be sized to its content.
struct Item {
    // Text uses only the top-left corner of its rect for drawing; the measured width and height
    // are there for the picture's extent. A Line keeps its two end points as the corners of the
    // rect, which may therefore have a negative width or height. The member order below matters,
    // since Page fills items by position.
    enum Type { Fill, Outline, Line, Text };
    Type type = Fill;
    QRectF rect;
    QColor color;
    qreal radius = 0;
    QString text;
    QFont font;
};

// Display list and ground truth of one picture. Items are painted in the order they were added, so
// a panel has to be queued before the text that lies on it. Drawing text does not record it: a
// layout also calls row(), once per visual row.
class Page
{
public:
    // Copies the colours, so a temporary theme may be passed.
    explicit Page(const Theme& colours) : m_theme(colours) {}

    const Theme& theme() const { return m_theme; }

    void fill(const QRectF& rect, const QColor& color, qreal radius = 0)
    {
        m_items.append({Item::Fill, rect, color, radius, {}, {}});
    }
    void outline(const QRectF& rect, const QColor& color, qreal radius = 0)
    {
        m_items.append({Item::Outline, rect, color, radius, {}, {}});
    }
    void line(const QPointF& from, const QPointF& to, const QColor& color)
    {
        m_items.append({Item::Line, QRectF(from, to), color, 0, {}, {}});
    }
    // Text with its top-left at (x, top); returns its advance width.
    qreal text(qreal x, qreal top, const QString& text, const QFont& f, const QColor& color)
    {
        // Measured with the same font that render() later draws with, so the rect covers the
        // advance width and line height of the text and the picture grows to include it.
        const QFontMetricsF metrics(f);
        const qreal width = metrics.horizontalAdvance(text);
        m_items.append({Item::Text, QRectF(x, top, width, metrics.height()), color, 0, text, f});
        return width;
    }

    // A row of the ground truth: its parts in reading order.
    void row(const QStringList& parts)
    {
        // Parts are trimmed and blank ones dropped before joining with single spaces. A menu entry
        // without a shortcut thus gives just its label, and an indented code line loses its
        // leading spaces, while spaces inside a part stay. If nothing is left, no row is added.
        QStringList kept;
        for (const QString& part : parts) {
            if (!part.trimmed().isEmpty())
                kept << part.trimmed();
        }
        if (!kept.isEmpty())
            m_rows << kept.join(QLatin1Char(' '));
    }

    QStringList rows() const { return m_rows; }

    // Works in two passes: the first finds the extent of all items, the second paints them. The
    // margin is added only at the right and bottom, since coordinates start at 0 and the layouts
    // leave their own space at the left and top.
    QImage render(int margin) const
    {
        QRectF extent;
        // Normalising matters for lines whose end point lies left of or above their start. A
        // horizontal or vertical line still counts, because a rect is only ignored in the union
        // when both its width and height are zero. Layouts use this to widen a picture with a line
        // in the background colour.
        for (const Item& item : m_items)
            extent |= item.rect.normalized();
        const QSize size(int(std::ceil(extent.right())) + margin, int(std::ceil(extent.bottom())) + margin);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(m_theme.background);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        for (const Item& item : m_items) {
            switch (item.type) {
            case Item::Fill:
                painter.setPen(Qt::NoPen);
                painter.setBrush(item.color);
                painter.drawRoundedRect(item.rect, item.radius, item.radius);
                break;
            case Item::Outline:
                painter.setPen(QPen(item.color, 1));
                painter.setBrush(Qt::NoBrush);
                // The one-pixel pen is centred on its path, so moving the path in by half a pixel
                // keeps the border inside the rect. With a left edge at 16 the path runs at 16.5
                // and the stroke covers 16 to 17 instead of smearing over two columns.
                painter.drawRoundedRect(item.rect.adjusted(0.5, 0.5, -0.5, -0.5), item.radius, item.radius);
                break;
            case Item::Line:
                painter.setPen(QPen(item.color, 1));
                // Takes the rect as stored, not normalised, so the corners are still the two
                // points given to line().
                painter.drawLine(item.rect.topLeft(), item.rect.bottomRight());
                break;
            case Item::Text: {
                painter.setPen(item.color);
                painter.setFont(item.font);
                const QFontMetricsF metrics(item.font);
                // drawText() places the baseline, while items store the top of the line, hence the
                // added ascent.
                painter.drawText(QPointF(item.rect.left(), item.rect.top() + metrics.ascent()), item.text);
                break;
            }
            }
        }
        return image;
    }

private:
    Theme m_theme;
    QList<Item> m_items;
    QStringList m_rows;
};

// Greedy wrap to a width: words for Latin text, characters (keeping Latin runs whole) for Chinese.
QStringList wrap(const QString& text, const QFont& f, qreal width)
{
    // First splits the text into tokens that must not be broken, then fills lines with them.
    // "任务4512，" becomes 任, 务, 4512 and ，, so the number stays whole, while "Yes, I" becomes "Yes,
    // " and "I".
    const QFontMetricsF metrics(f);
    QStringList tokens;
    QString current;
    for (const QChar c : text) {
        // Code points below the CJK blocks are gathered into runs; that takes in digits and ASCII
        // punctuation as well as letters. Full-width punctuation lies above the limit, so it is a
        // token of its own and may start a line.
        const bool latin = c.unicode() < 0x2e80;
        if (c == QLatin1Char(' ')) {
            // The space stays at the end of its word, so joining tokens restores the original
            // spacing without special cases.
            current += c;
            tokens << current;
            current.clear();
        } else if (latin) {
            current += c;
        } else {
            if (!current.isEmpty())
                tokens << current;
            current.clear();
            tokens << QString(c);
        }
    }
    if (!current.isEmpty())
        tokens << current;
    QStringList lines;
    QString line;
    for (const QString& token : tokens) {
        // The width is measured trimmed, so a trailing space does not push a fitting word to the
        // next line. An empty line accepts any token: one wider than the limit gets a line to
        // itself and overruns it, rather than producing an empty line first.
        if (!line.isEmpty() && metrics.horizontalAdvance(QString(line + token).trimmed()) > width) {
            lines << line.trimmed();
            line.clear();
        }
        line += token;
    }
    if (!line.trimmed().isEmpty())
        lines << line.trimmed();
    return lines;
}

// Two related strings whose meaning depends on the table: label and shortcut in menus, label and
// value in forms, sender with time and message text in chats.
struct Pair {
    const char* first;
    const char* second;
};

// The literals hold Chinese text, so they have to reach the program as UTF-8; measuring, drawing
// and recording all go through this conversion.
QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// ---- content ------------------------------------------------------------------------------------

struct LabelsContent {
    // The array sizes are part of the layout: labels() loops over exactly three checks and places
    // the first status text at the left and the second at the right.
    const char* toolbar[4];
    const char* checks[3];
    const char* status[2];
};

// Indexed by language, then variant, like the other content tables; the language order has to
// match the lang number in Spec. The Chinese entries mirror the English ones in subject, but
// lengths differ, so layouts measure instead of assuming widths.
const LabelsContent kLabels[2][3] = {
    {{{"New", "Open", "Save As", "Export PDF"},
      {"Show hidden files", "Enable spell checking", "Start minimised to tray"},
      {"Ready", "Line 12, Column 4"}},
     {{"Undo", "Redo", "Find and Replace", "Zoom 125%"},
      {"Sync bookmarks across devices", "Block pop-up windows", "Send usage statistics"},
      {"3 items selected", "Free space: 41.7 GB"}},
     {{"Back", "Forward", "Refresh", "Settings"},
      {"Use dark title bars", "Keyboard shortcuts can be customised for each tool", "Remember window size"},
      {"Connected to server", "Updated 5 minutes ago"}}},
    {{{"新建", "打开", "另存为", "导出文档"},
      {"显示隐藏文件", "启用拼写检查", "启动时最小化到托盘"},
      {"就绪", "第12行，第4列"}},
     {{"撤销", "重做", "查找和替换", "缩放125%"},
      {"在所有设备间同步书签", "阻止弹出窗口", "发送使用情况统计"},
      {"已选择3个项目", "可用空间：41.7 GB"}},
     {{"后退", "前进", "刷新", "设置"},
      {"使用深色标题栏", "可以为每个工具自定义快捷键", "记住窗口大小"},
      {"已连接到服务器", "5分钟前更新"}}},
};

// menus() splits this at spaces, so a title has to be a single word. It depends on the language
// only and is shared by the three variants.
const char* const kMenuBar[2] = {"File Edit View Go Run Terminal Help", "文件 编辑 视图 转到 运行 终端 帮助"};

// A label of "-" stands for a separator, and an empty second string means no shortcut. The entry
// at index 1 is drawn as the selected one, so it should be a real entry rather than a separator.
const std::vector<Pair> kMenus[2][3] = {
    {{{"New Window", "Ctrl+N"}, {"Open File...", "Ctrl+O"}, {"Open Recent", ""}, {"-", ""}, {"Save", "Ctrl+S"},
      {"Save All", "Ctrl+Alt+S"}, {"-", ""}, {"Print Preview", ""}, {"Close Tab", "Ctrl+W"}, {"Quit", "Ctrl+Q"}},
     {{"Undo Typing", "Ctrl+Z"}, {"Redo", "Ctrl+Shift+Z"}, {"-", ""}, {"Cut", "Ctrl+X"}, {"Copy", "Ctrl+C"},
      {"Paste Special", "Ctrl+Shift+V"}, {"Select All", "Ctrl+A"}, {"-", ""}, {"Find in Files", "Ctrl+Shift+F"},
      {"Go to Line", "Ctrl+G"}},
     {{"Open in New Tab", ""}, {"Copy Link Address", ""}, {"Save Image As...", ""}, {"-", ""},
      {"Inspect Element", "F12"}, {"Rename", "F2"}, {"Move to Trash", "Delete"}, {"Properties", "Alt+Enter"}}},
    {{{"新建窗口", "Ctrl+N"}, {"打开文件...", "Ctrl+O"}, {"最近打开", ""}, {"-", ""}, {"保存", "Ctrl+S"},
      {"全部保存", "Ctrl+Alt+S"}, {"-", ""}, {"打印预览", ""}, {"关闭标签页", "Ctrl+W"}, {"退出", "Ctrl+Q"}},
     {{"撤销输入", "Ctrl+Z"}, {"重做", "Ctrl+Shift+Z"}, {"-", ""}, {"剪切", "Ctrl+X"}, {"复制", "Ctrl+C"},
      {"选择性粘贴", "Ctrl+Shift+V"}, {"全选", "Ctrl+A"}, {"-", ""}, {"在文件中查找", "Ctrl+Shift+F"},
      {"转到行", "Ctrl+G"}},
     {{"在新标签页中打开", ""}, {"复制链接地址", ""}, {"图片另存为...", ""}, {"-", ""}, {"检查元素", "F12"},
      {"重命名", "F2"}, {"移到回收站", "Delete"}, {"属性", "Alt+Enter"}}},
};

// Message lines are already broken by hand and are not wrapped again; the longest one or the title
// sets the dialog's width. Buttons are listed from left to right with the default one last.
struct DialogContent {
    const char* title;
    std::vector<const char*> message;
    std::vector<const char*> buttons;
};

const DialogContent kDialogs[2][3] = {
    {{"Save Changes?",
      {"Do you want to save the changes you made", "to report_2024_final.docx before closing?",
       "Your changes will be lost if you don't save them."},
      {"Don't Save", "Cancel", "Save"}},
     {"Delete 3 files permanently?",
      {"These files will be removed from the disk and", "cannot be restored from the recycle bin.",
       "Total size: 18.4 MB"},
      {"Keep Files", "Delete"}},
     {"Update available",
      {"Version 4.2.1 is ready to install. The update", "includes security fixes and faster start-up.",
       "The application will restart automatically."},
      {"Remind Me Later", "Install Now"}}},
    {{"保存更改？", {"关闭前是否保存对季度报告.docx的更改？", "如果不保存，您所做的更改将会丢失。"}, {"不保存", "取消", "保存"}},
     {"永久删除3个文件？", {"这些文件将从磁盘中删除，", "无法从回收站中恢复。", "总大小：18.4 MB"}, {"保留文件", "删除"}},
     {"有可用的更新", {"版本4.2.1已准备好安装。此更新", "包含安全修复和更快的启动速度。", "应用程序将自动重新启动。"},
      {"稍后提醒", "立即安装"}}},
};

// Adjacent literals join into one string per variant. Line breaks are decided by wrap() when the
// page is drawn, so the spaces at the ends of the pieces are needed to keep words apart.
const char* const kProse[2][3] = {
    {"The quick brown fox jumps over the lazy dog while the committee reviews the annual budget. Screen "
     "readers announce each heading, so short and descriptive titles help people find their way through "
     "long documents.",
     "Backups run every night at 2:30 and keep the last 14 days of history. If a file was deleted by mistake, "
     "open the archive, choose the date before the change and restore only the folders you need.",
     "Our support team answers most questions within one business day. Please include your order number, the "
     "version of the app and a short description of the steps that led to the problem."},
    {"屏幕阅读器会朗读每一个标题，因此简短而清楚的标题可以帮助用户在长文档中找到方向。委员会将在下周审核年度预算，并在月底前公布结果。",
     "备份每天凌晨两点半自动运行，并保留最近十四天的历史记录。如果文件被误删除，请打开存档，选择更改之前的日期，然后只恢复需要的文件夹。",
     "我们的客服团队通常会在一个工作日内回复大部分问题。请附上您的订单号、应用程序的版本以及导致问题的操作步骤的简要说明。"},
};

// Leading spaces are drawn as indentation but do not appear in the recorded rows, because
// Page::row() trims them.
const std::vector<const char*> kCode[2][3] = {
    {{"SELECT u.id, u.name, COUNT(o.id) AS orders", "FROM users u", "LEFT JOIN orders o ON o.user_id = u.id",
      "WHERE u.created_at >= '2024-01-01'", "GROUP BY u.id, u.name", "ORDER BY orders DESC LIMIT 20;"},
     {"for (int i = 0; i < count; ++i) {", "    const auto& item = items[i];", "    if (!item.isValid())",
      "        continue;", "    total += item.price * item.quantity;", "}", "return total;"},
     {"def parse_config(path):", "    with open(path, encoding=\"utf-8\") as f:", "        data = json.load(f)",
      "    if \"version\" not in data:", "        raise ValueError(\"missing version\")", "    return data[\"settings\"]"}},
    {{"-- 查询每个用户的订单数量", "SELECT u.id, u.name, COUNT(o.id) AS 订单数", "FROM users u",
      "LEFT JOIN orders o ON o.user_id = u.id", "WHERE u.city = '上海'", "GROUP BY u.id, u.name;"},
     {"// 计算购物车的总价", "double total = 0.0;", "for (const auto& item : cart) {",
      "    total += item.price * item.count; // 单价乘以数量", "}", "qDebug() << \"总价：\" << total;"},
     {"# 读取配置文件", "def load_config(path):", "    with open(path, encoding=\"utf-8\") as f:",
      "        return json.load(f)  # 返回字典", "print(\"配置加载完成\")"}},
};

// Used by both the smooth and the bitmap-looking terminal. A line that starts with "$" or contains
// "$ " is coloured as a command, so output lines should avoid that sequence.
const std::vector<const char*> kTerminal[2][3] = {
    {{"user@devbox:~/project$ git status", "On branch main", "Your branch is up to date with 'origin/main'.",
      "Changes not staged for commit:", "  modified:   src/main.cpp", "  modified:   README.md",
      "user@devbox:~/project$ make -j8"},
     {"$ ls -la /var/log", "total 2048", "drwxr-xr-x 12 root root 4096 Mar 3 09:14 .",
      "-rw-r----- 1 syslog adm 52311 Mar 3 10:02 syslog", "-rw-r--r-- 1 root root 1187 Mar 2 23:59 dpkg.log",
      "$ df -h /home", "/dev/sda2 457G 212G 222G 49% /home"},
     {"$ ping -c 3 example.com", "PING example.com (93.184.216.34) 56(84) bytes of data.",
      "64 bytes from 93.184.216.34: icmp_seq=1 ttl=56 time=11.2 ms",
      "64 bytes from 93.184.216.34: icmp_seq=2 ttl=56 time=10.9 ms", "--- example.com ping statistics ---",
      "3 packets transmitted, 3 received, 0% packet loss"}},
    {{"user@devbox:~/项目$ git status", "位于分支 main", "您的分支与上游分支 'origin/main' 一致。",
      "尚未暂存以备提交的变更：", "  修改：     src/main.cpp", "user@devbox:~/项目$ make -j8"},
     {"$ ls -l 文档", "总用量 24", "-rw-r--r-- 1 user user 5120 3月 3 09:14 会议记录.txt",
      "-rw-r--r-- 1 user user 8192 3月 2 17:40 预算表.xlsx", "$ df -h /home", "/dev/sda2 457G 212G 222G 49% /home"},
     {"$ ping -c 2 example.com", "正在 Ping example.com [93.184.216.34] 具有 32 字节的数据：",
      "来自 93.184.216.34 的回复：字节=32 时间=11ms TTL=56", "来自 93.184.216.34 的回复：字节=32 时间=10ms TTL=56",
      "数据包：已发送 = 2，已接收 = 2，丢失 = 0"}},
};

using TableRows = std::vector<std::vector<const char*>>;
// The first row is the header and sets the number of columns. Each later row needs at least as
// many cells, since tables() indexes them without a check.
const TableRows kTables[2][3] = {
    {{{"Name", "Department", "Start Date", "Salary"}, {"Alice Chen", "Finance", "2019-04-01", "$72,400"},
      {"Bob Miller", "Sales", "2021-09-15", "$58,900"}, {"Carla Diaz", "Engineering", "2018-02-20", "$96,100"},
      {"David Okafor", "Support", "2023-06-05", "$47,300"}},
     {{"Product", "Qty", "Unit Price", "Total"}, {"USB-C Cable", "3", "9.99", "29.97"},
      {"Wireless Mouse", "1", "24.50", "24.50"}, {"Monitor Stand", "2", "39.00", "78.00"},
      {"HDMI Adapter", "4", "12.75", "51.00"}},
     {{"Server", "Region", "CPU", "Status"}, {"web-01", "eu-west", "37%", "Running"},
      {"web-02", "eu-west", "41%", "Running"}, {"db-main", "us-east", "78%", "Warning"},
      {"cache-3", "ap-south", "12%", "Stopped"}}},
    {{{"姓名", "部门", "入职日期", "月薪"}, {"陈丽", "财务部", "2019-04-01", "12,400"},
      {"王强", "销售部", "2021-09-15", "9,800"}, {"李娜", "研发部", "2018-02-20", "21,600"},
      {"张伟", "客服部", "2023-06-05", "7,300"}},
     {{"商品", "数量", "单价", "小计"}, {"数据线", "3", "9.90", "29.70"}, {"无线鼠标", "1", "89.00", "89.00"},
      {"显示器支架", "2", "139.00", "278.00"}, {"转换器", "4", "25.50", "102.00"}},
     {{"服务器", "地区", "处理器", "状态"}, {"web-01", "华东", "37%", "运行中"}, {"web-02", "华东", "41%", "运行中"},
      {"db-main", "华北", "78%", "警告"}, {"cache-3", "华南", "12%", "已停止"}}},
};

// The last button is drawn as the primary one, as in dialogs, so a single button is primary too.
struct FormContent {
    std::vector<Pair> fields;
    std::vector<const char*> buttons;
};

const FormContent kForms[2][3] = {
    {{{{"First name", "Margaret"}, {"Last name", "Hamilton"}, {"Email", "m.hamilton@example.org"},
       {"Phone", "+44 20 7946 0958"}, {"Country", "United Kingdom"}},
      {"Submit"}},
     {{{"Server address", "imap.mail.example.com"}, {"Port", "993"}, {"Username", "j.smith"},
       {"Security", "SSL/TLS"}, {"Check every", "15 minutes"}},
      {"Test Connection", "OK"}},
     {{{"Card holder", "Tomas Novak"}, {"Card number", "4111 1111 1111 1111"}, {"Expiry date", "09/27"},
       {"Billing city", "Prague"}, {"Postcode", "110 00"}},
      {"Pay 249.00 EUR"}}},
    {{{{"姓名", "王小明"}, {"手机号码", "138 0013 8000"}, {"电子邮箱", "xiaoming@example.com"},
       {"所在城市", "杭州市西湖区"}, {"邮政编码", "310000"}},
      {"提交"}},
     {{{"服务器地址", "imap.mail.example.com"}, {"端口", "993"}, {"用户名", "zhang.san"}, {"安全类型", "SSL/TLS"},
       {"检查间隔", "15分钟"}},
      {"测试连接", "确定"}},
     {{{"持卡人", "李华"}, {"卡号", "6222 0200 1234 5678"}, {"有效期", "09/27"}, {"账单城市", "深圳"},
       {"备注", "请在工作日送货"}},
      {"支付 249.00 元"}}},
};

// A message: who and when (empty name: my own message, shown on the right), then the text.
const std::vector<Pair> kChats[2][3] = {
    {{{"Emma 09:41", "Are we still meeting at 3 today?"}, {"10:02", "Yes, I booked the small room on the second floor."},
      {"Emma 10:03", "Great, I will bring the printed slides."}, {"10:05", "See you there!"}},
     {{"Liam 18:20", "The build failed again on the test server."},
      {"18:22", "Which job? I only see the lint step in red."},
      {"Liam 18:23", "Job 4512, it times out after 30 minutes."}, {"18:24", "OK, I will restart it with more memory."}},
     {{"Sofia 07:55", "Good morning! Did the package arrive?"},
      {"08:10", "Not yet, tracking says it is out for delivery."}, {"Sofia 08:11", "Let me know when it comes, thanks."}}},
    {{{"小王 09:41", "今天下午三点的会议还开吗？"}, {"10:02", "开的，我订了二楼的小会议室。"},
      {"小王 10:03", "好的，我会把打印好的材料带过去。"}, {"10:05", "到时候见！"}},
     {{"李工 18:20", "测试服务器上的构建又失败了。"}, {"18:22", "哪个任务？我只看到代码检查那一步是红的。"},
      {"李工 18:23", "任务4512，运行30分钟后超时。"}, {"18:24", "好，我给它加点内存再重新运行。"}},
     {{"小美 07:55", "早上好！包裹到了吗？"}, {"08:10", "还没有，物流显示正在派送中。"}, {"小美 08:11", "到了告诉我一声，谢谢。"}}},
};

// ---- layouts ------------------------------------------------------------------------------------

struct Spec {
    // Has to agree with lang: this string selects the font family and goes into the sample, while
    // the number selects the content. A mismatch would draw Chinese text with a font chosen for
    // English.
    QString language;
    int lang = 0; // 0 English, 1 Chinese
    int variant = 0;
    int px = 16;
};

// Row distance for interface text, 27 for 16 px type (27.2 rounded). A whole number keeps
// successive rows at the same subpixel position, so equal glyphs look alike from row to row.
qreal lineStep(int px)
{
    return std::round(px * 1.7);
}

// Toolbar buttons, check boxes and a status bar, from top to bottom. The toolbar is one row of
// ground truth, each check box is a row, and the two status texts share the last one.
void labels(Page& page, const Spec& s)
{
    const LabelsContent& c = kLabels[s.lang][s.variant];
    const QFont f = font(s.language, Face::Sans, s.px);
    const QFontMetricsF m(f);
    const Theme& t = page.theme();
    const qreal pad = s.px * 0.8;
    const qreal buttonHeight = m.height() + pad;
    qreal x = 16;
    const qreal top = 16;
    QStringList toolbar;
    for (const char* label : c.toolbar) {
        const QString text = u(label);
        const qreal w = m.horizontalAdvance(text) + 2 * pad;
        page.fill(QRectF(x, top, w, buttonHeight), t.panel, 4);
        page.outline(QRectF(x, top, w, buttonHeight), t.border, 4);
        page.text(x + pad, top + pad / 2, text, f, t.text);
        toolbar << text;
        // Leaves x one gap past the last button; the status bar uses this as its least width
        // further down.
        x += w + s.px;
    }
    page.row(toolbar);
    qreal y = top + buttonHeight + s.px * 1.5;
    for (int i = 0; i < 3; ++i) {
        const qreal box = std::round(s.px * 0.9);
        const QRectF check(16, y + (m.height() - box) / 2, box, box);
        // The middle box is the checked one and is shown by a solid fill. No tick is drawn, so
        // there is no mark an OCR engine could read as a character missing from the rows.
        page.fill(check, i == 1 ? t.accent : t.field, 2);
        if (i != 1)
            page.outline(check, t.muted, 2);
        page.text(16 + box + s.px * 0.6, y, u(c.checks[i]), f, t.text);
        page.row({u(c.checks[i])});
        y += lineStep(s.px);
    }
    y += s.px;
    const qreal statusTop = y;
    // The bar reaches to the toolbar's end or to 30 times the type size, whichever is further:
    // with 16 px type at least to x = 496. The second status text below ends at this same edge, so
    // both expressions have to stay equal.
    page.line(QPointF(0, statusTop - 4), QPointF(std::max(x, 16 + 30.0 * s.px), statusTop - 4), t.border);
    // Two pixels smaller than the rest but not below 12, so 28 gives 26 while 12 and 13 both give
    // 12.
    const QFont small = font(s.language, Face::Sans, std::max(12, s.px - 2));
    page.text(16, statusTop, u(c.status[0]), small, t.muted);
    const qreal right = std::max(x, 16 + 30.0 * s.px);
    page.text(right - QFontMetricsF(small).horizontalAdvance(u(c.status[1])), statusTop, u(c.status[1]), small, t.muted);
    page.row({u(c.status[0]), u(c.status[1])});
}

void menus(Page& page, const Spec& s)
{
    const QFont f = font(s.language, Face::Sans, s.px);
    const QFontMetricsF m(f);
    const Theme& t = page.theme();
    const QStringList bar = u(kMenuBar[s.lang]).split(QLatin1Char(' '));
    const qreal barHeight = m.height() + s.px * 0.6;
    // The bar's width is summed before anything is drawn because its background has to be queued
    // ahead of the titles. The loop after it advances by the same amounts, so the two have to
    // change together.
    qreal barWidth = 12;
    for (const QString& item : bar)
        barWidth += m.horizontalAdvance(item) + s.px * 1.2;
    page.fill(QRectF(0, 0, barWidth, barHeight), t.panel);
    qreal x = 12;
    for (const QString& item : bar) {
        page.text(x, s.px * 0.3, item, f, t.text);
        x += m.horizontalAdvance(item) + s.px * 1.2;
    }
    page.row(bar);

    const std::vector<Pair>& items = kMenus[s.lang][s.variant];
    qreal labelWidth = 0;
    qreal keyWidth = 0;
    for (const Pair& item : items) {
        labelWidth = std::max(labelWidth, m.horizontalAdvance(u(item.first)));
        keyWidth = std::max(keyWidth, m.horizontalAdvance(u(item.second)));
    }
    const qreal left = 12;
    // From left to right: indent, longest label, a gap of three type sizes, longest shortcut and
    // the right margin. Labels start at the indent and shortcuts end at the margin, so the widest
    // pair still keeps the full gap.
    const qreal width = s.px * 2.2 + labelWidth + s.px * 3 + keyWidth + s.px;
    const qreal step = lineStep(s.px);
    qreal height = s.px * 0.5;
    for (const Pair& item : items)
        height += std::strcmp(item.first, "-") == 0 ? s.px * 0.6 : step;
    height += s.px * 0.5;
    const QRectF panel(left, barHeight, width, height);
    page.fill(panel, t.panel, 4);
    page.outline(panel, t.border, 4);
    qreal y = barHeight + s.px * 0.5;
    for (size_t i = 0; i < items.size(); ++i) {
        const Pair& item = items[i];
        // Separators are skipped before any text or row is added, so the "-" marker appears
        // neither in the picture nor in the ground truth.
        if (std::strcmp(item.first, "-") == 0) {
            page.line(QPointF(left + 8, y + s.px * 0.3), QPointF(left + width - 8, y + s.px * 0.3), t.border);
            y += s.px * 0.6;
            continue;
        }
        // The highlight is queued before the label so that it lies beneath it, and both texts of
        // the entry switch to the accent's text colour to stay readable.
        if (i == 1)
            page.fill(QRectF(left + 4, y, width - 8, step), t.accent, 3);
        const QColor colour = i == 1 ? t.accentText : t.text;
        const qreal textTop = y + (step - m.height()) / 2;
        page.text(left + s.px * 2.2, textTop, u(item.first), f, colour);
        const QString key = u(item.second);
        if (!key.isEmpty())
            page.text(left + width - s.px - m.horizontalAdvance(key), textTop, key, f, i == 1 ? t.accentText : t.muted);
        page.row({u(item.first), key});
        y += step;
    }
}

// Sizes the frame from its text first, then places title, message and buttons inside. The title is
// measured in its own larger bold font, since it can be wider than the message lines.
void dialogs(Page& page, const Spec& s)
{
    const DialogContent& c = kDialogs[s.lang][s.variant];
    const QFont f = font(s.language, Face::Sans, s.px);
    const QFont title = font(s.language, Face::Sans, s.px + 2, true);
    const QFontMetricsF m(f);
    const Theme& t = page.theme();
    qreal textWidth = QFontMetricsF(title).horizontalAdvance(u(c.title));
    for (const char* line : c.message)
        textWidth = std::max(textWidth, m.horizontalAdvance(u(line)));
    const qreal pad = s.px * 1.5;
    const qreal width = textWidth + 2 * pad + s.px * 3;
    const qreal step = lineStep(s.px);
    const qreal buttonHeight = m.height() + s.px * 0.8;
    // Adds up the same steps that y takes below: title, message lines, a gap and the buttons, with
    // padding at both ends. With 16 px type and three message lines that is 24 + 40.5 + 81 + 16 +
    // button + 24.
    const qreal height = pad + step * 1.5 + step * c.message.size() + s.px + buttonHeight + pad;
    const QRectF frame(8, 8, width, height);
    page.fill(frame, t.panel, 6);
    page.outline(frame, t.border, 6);
    // An information icon: a disc with no text in it.
    page.fill(QRectF(8 + pad, 8 + pad, s.px * 1.8, s.px * 1.8), t.accent, s.px * 0.9);
    // The icon is 1.8 type sizes wide, so 0.8 remains as a gap. The extra three type sizes in the
    // frame's width pay for this indent and leave 0.4 beyond the right padding.
    const qreal textLeft = 8 + pad + s.px * 2.6;
    page.text(textLeft, 8 + pad, u(c.title), title, t.text);
    page.row({u(c.title)});
    qreal y = 8 + pad + step * 1.5;
    for (const char* line : c.message) {
        page.text(textLeft, y, u(line), f, t.text);
        page.row({u(line)});
        y += step;
    }
    y += s.px;
    qreal right = frame.right() - pad;
    QStringList buttons;
    // Runs backwards because the buttons are aligned to the right edge: the last one is placed
    // first and each further one to its left. Prepending the labels turns them back into reading
    // order for the row.
    for (auto it = c.buttons.rbegin(); it != c.buttons.rend(); ++it) {
        const QString text = u(*it);
        const qreal w = m.horizontalAdvance(text) + s.px * 2;
        const bool primary = it == c.buttons.rbegin();
        const QRectF button(right - w, y, w, buttonHeight);
        page.fill(button, primary ? t.accent : t.field, 4);
        if (!primary)
            page.outline(button, t.border, 4);
        page.text(button.left() + s.px, y + s.px * 0.4, text, f, primary ? t.accentText : t.text);
        buttons.prepend(text);
        right -= w + s.px * 0.8;
    }
    page.row(buttons);
}

void prose(Page& page, const Spec& s)
{
    const QFont f = font(s.language, s.variant == 1 ? Face::Serif : Face::Sans, s.px);
    const Theme& t = page.theme();
    // Chinese glyphs are about as wide as the type size, giving some 22 to a line; Latin letters
    // are narrower, so English gets a wider column.
    const qreal width = s.lang == 0 ? s.px * 30.0 : s.px * 22.0;
    qreal y = 20;
    // Each wrapped line is drawn and recorded as a row of its own, so the ground truth follows the
    // breaks in the picture, whichever fonts were found.
    for (const QString& line : wrap(u(kProse[s.lang][s.variant]), f, width)) {
        page.text(24, y, line, f, t.text);
        page.row({line});
        y += lineStep(s.px);
    }
}

void code(Page& page, const Spec& s)
{
    const QFont f = font(s.language, Face::Mono, s.px);
    const QFontMetricsF m(f);
    const Theme& t = page.theme();
    const std::vector<const char*>& lines = kCode[s.lang][s.variant];
    // Variants 0 and 2 show line numbers on a side panel; variant 1 has neither, and its gutter
    // width is 0.
    const bool numbered = s.variant != 1;
    const qreal gutter = numbered ? m.horizontalAdvance(QStringLiteral("000")) + s.px : 0;
    qreal width = 0;
    for (const char* line : lines)
        width = std::max(width, m.horizontalAdvance(u(line)));
    const qreal step = std::round(s.px * 1.5);
    // Queued before the numbers that lie on it. The 24 covers 12 pixels above and below the lines:
    // six lines of 16 px type, with a step of 24, give a height of 168.
    if (numbered)
        page.fill(QRectF(0, 0, 12 + gutter, 24 + step * lines.size()), t.panel);
    qreal y = 12;
    int number = 1;
    for (const char* line : lines) {
        const QString text = u(line);
        if (numbered) {
            const QString n = QString::number(number++);
            // Aligned to the right, so one-digit and longer numbers end at the same x, one type
            // size before the gutter's end plus 8.
            page.text(8 + gutter - s.px - m.horizontalAdvance(n), y, n, f, t.muted);
        }
        page.text(12 + gutter + 8, y, text, f, t.text);
        // The number was already advanced while drawing, hence the minus one: the first line is
        // drawn as 1 and recorded as 1. It belongs to the row because it is visible text on the
        // same line.
        page.row(numbered ? QStringList{QString::number(number - 1), text} : QStringList{text});
        y += step;
    }
    // Invisible, as it has the page's own colour; it only extends the picture 16 pixels past the
    // longest line, in addition to the margin render() adds.
    page.line(QPointF(12 + gutter + 8 + width + 16, 0), QPointF(12 + gutter + 8 + width + 16, y), t.background);
}

void drawTerminal(Page& page, const Spec& s, bool bitmap)
{
    const QFont f = font(s.language, Face::Mono, s.px, false, bitmap);
    const Theme& t = page.theme();
    // Taken from the background's lightness rather than from a flag: a bright green on the dark
    // theme, a dark one on the light theme, so commands stand out on both.
    const QColor prompt = t.background.lightness() < 128 ? QColor(0x4ec96b) : QColor(0x1a7f37);
    qreal y = 10;
    for (const char* line : kTerminal[s.lang][s.variant]) {
        const QString text = u(line);
        // The second test catches prompts with a user and path in front, such as
        // "user@devbox:~/project$ make -j8". The whole line takes the colour, not just the prompt.
        const bool command = text.startsWith(QLatin1Char('$')) || text.contains(QLatin1String("$ "));
        page.text(10, y, text, f, command ? prompt : t.text);
        page.row({text});
        // Tighter than lineStep(), as in a real terminal: 22 pixels instead of 27 for 16 px type.
        y += std::round(s.px * 1.35);
    }
}

void terminal(Page& page, const Spec& s)
{
    drawTerminal(page, s, false);
}

// Same content and layout as terminal(), only without anti-aliasing. The two kinds sit at
// different places in the size cycle, so they are not pixel-size pairs: the first English variant
// is 21 px there and 18 px here.
void bitmapTerminal(Page& page, const Spec& s)
{
    drawTerminal(page, s, true);
}

void tables(Page& page, const Spec& s)
{
    const TableRows& rows = kTables[s.lang][s.variant];
    const QFont f = font(s.language, Face::Sans, s.px);
    const QFont header = font(s.language, Face::Sans, s.px, true);
    const Theme& t = page.theme();
    const size_t columns = rows.front().size();
    // Each column is as wide as its widest cell. The header is measured in bold, as it is drawn,
    // because a bold heading can be wider than the values beneath it.
    std::vector<qreal> widths(columns, 0);
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < columns; ++c)
            widths[c] = std::max(widths[c], QFontMetricsF(r == 0 ? header : f).horizontalAdvance(u(rows[r][c])));
    }
    const qreal pad = s.px * 0.8;
    const qreal rowHeight = QFontMetricsF(f).height() + pad;
    qreal total = 0;
    for (qreal w : widths)
        total += w + 2 * pad;
    const qreal left = 10;
    const qreal top = 10;
    page.fill(QRectF(left, top, total, rowHeight), t.panel);
    for (size_t r = 0; r < rows.size(); ++r) {
        const qreal y = top + r * rowHeight;
        qreal x = left;
        QStringList cells;
        for (size_t c = 0; c < columns; ++c) {
            const QString text = u(rows[r][c]);
            page.text(x + pad, y + pad / 2, text, r == 0 ? header : f, t.text);
            cells << text;
            x += widths[c] + 2 * pad;
        }
        page.row(cells);
        // Each row draws the rule above itself, and the one below the last row follows after the
        // loop, so five rows give six rules.
        page.line(QPointF(left, y), QPointF(left + total, y), t.border);
    }
    const qreal bottom = top + rows.size() * rowHeight;
    page.line(QPointF(left, bottom), QPointF(left + total, bottom), t.border);
    qreal x = left;
    // One more vertical rule than there are columns, to close the right side. The check keeps the
    // last pass from reading past the end of widths.
    for (size_t c = 0; c <= columns; ++c) {
        page.line(QPointF(x, top), QPointF(x, bottom), t.border);
        if (c < columns)
            x += widths[c] + 2 * pad;
    }
}

void forms(Page& page, const Spec& s)
{
    const FormContent& c = kForms[s.lang][s.variant];
    const QFont f = font(s.language, Face::Sans, s.px);
    const QFontMetricsF m(f);
    const Theme& t = page.theme();
    qreal labelWidth = 0;
    qreal valueWidth = 0;
    for (const Pair& field : c.fields) {
        labelWidth = std::max(labelWidth, m.horizontalAdvance(u(field.first)));
        valueWidth = std::max(valueWidth, m.horizontalAdvance(u(field.second)));
    }
    // All boxes share one left edge and width, taken from the longest label and value. The four
    // type sizes of extra room leave empty space after each value, as real input fields have.
    const qreal fieldLeft = 16 + labelWidth + s.px * 1.2;
    const qreal fieldWidth = valueWidth + s.px * 4;
    // The 0.7 added here is twice the 0.35 offset used for the text, which centres labels, values
    // and button captions vertically. Changing one means changing the other.
    const qreal fieldHeight = m.height() + s.px * 0.7;
    qreal y = 16;
    for (const Pair& field : c.fields) {
        page.text(16, y + s.px * 0.35, u(field.first), f, t.muted);
        const QRectF box(fieldLeft, y, fieldWidth, fieldHeight);
        page.fill(box, t.field, 3);
        page.outline(box, t.border, 3);
        page.text(fieldLeft + s.px * 0.5, y + s.px * 0.35, u(field.second), f, t.text);
        page.row({u(field.first), u(field.second)});
        y += fieldHeight + s.px * 0.8;
    }
    y += s.px * 0.4;
    // Buttons start under the fields, not under the labels, and run left to right, so their
    // captions can be appended in reading order.
    qreal x = fieldLeft;
    QStringList buttons;
    for (size_t i = 0; i < c.buttons.size(); ++i) {
        const QString text = u(c.buttons[i]);
        const qreal w = m.horizontalAdvance(text) + s.px * 2;
        const bool primary = i + 1 == c.buttons.size();
        page.fill(QRectF(x, y, w, fieldHeight), primary ? t.accent : t.panel, 4);
        if (!primary)
            page.outline(QRectF(x, y, w, fieldHeight), t.border, 4);
        page.text(x + s.px, y + s.px * 0.35, text, f, primary ? t.accentText : t.text);
        buttons << text;
        x += w + s.px;
    }
    page.row(buttons);
}

void chats(Page& page, const Spec& s)
{
    const QFont f = font(s.language, Face::Sans, s.px);
    const QFont small = font(s.language, Face::Sans, std::max(12, s.px - 3));
    const QFontMetricsF m(f);
    const Theme& t = page.theme();
    // Width of the conversation, counted in type sizes like the prose columns. A bubble may take
    // 72% of it: for English at 16 px the column is 416 wide, a bubble at most about 299.5, and
    // its text about 280 after padding.
    const qreal column = s.lang == 0 ? s.px * 26.0 : s.px * 18.0;
    const qreal maxBubble = column * 0.72;
    const qreal pad = s.px * 0.6;
    qreal y = 12;
    for (const Pair& message : kChats[s.lang][s.variant]) {
        const QString meta = u(message.first);
        // A sender's name is followed by a space and the time, while my own messages carry only
        // the time, so the space is what tells them apart.
        const bool mine = !meta.contains(QLatin1Char(' '));
        const QStringList lines = wrap(u(message.second), f, maxBubble - 2 * pad);
        // The bubble shrinks to its longest wrapped line, so short messages get narrow bubbles. My
        // own are then moved right until they end at the column's edge.
        qreal bubbleWidth = 0;
        for (const QString& line : lines)
            bubbleWidth = std::max(bubbleWidth, m.horizontalAdvance(line));
        bubbleWidth += 2 * pad;
        const qreal left = mine ? 12 + column - bubbleWidth : 12;
        const QFontMetricsF sm(small);
        page.text(mine ? 12 + column - sm.horizontalAdvance(meta) : left, y, meta, small, t.muted);
        // The caption is a row of its own, ahead of the message lines, because it stands above the
        // bubble.
        page.row({meta});
        y += sm.height() + 4;
        const qreal step = std::round(s.px * 1.45);
        const QRectF bubble(left, y, bubbleWidth, step * lines.size() + pad);
        page.fill(bubble, mine ? t.accent : t.panel, s.px * 0.6);
        // Half the padding, then half of what the line step leaves over the font height, so the
        // lines sit centred in the bubble.
        qreal ty = y + pad / 2 + (step - m.height()) / 2;
        for (const QString& line : lines) {
            page.text(left + pad, ty, line, f, mine ? t.accentText : t.text);
            page.row({line});
            ty += step;
        }
        y = bubble.bottom() + s.px;
    }
    // A short stroke in the background colour that widens the picture by 12 pixels beyond my own
    // bubbles. It ends at y = 4, above the first caption at 12.
    page.line(QPointF(12 + column + 12, 0), QPointF(12 + column + 12, 4), t.background);
}

// Ties a layout function to the name used in sample names. The name also has an effect: build()
// looks for "terminal" in it when choosing the theme.
struct Kind {
    const char* name;
    std::function<void(Page&, const Spec&)> draw;
};

const QList<Kind>& allKinds()
{
    // The order is significant: build() takes sizes from a running index, so inserting or moving
    // an entry changes the pixel sizes, and with them the names, of the samples after it. New
    // kinds at the end leave the existing samples as they are.
    static const QList<Kind> kinds = {
        {"labels", labels}, {"menus", menus},       {"dialogs", dialogs}, {"prose", prose}, {"code", code},
        {"terminal", terminal}, {"tables", tables}, {"forms", forms},     {"chat", chats},
        {"bitmap-terminal", bitmapTerminal},
    };
    return kinds;
}

} // namespace

QStringList OcrScreenTextSet::kinds()
{
    QStringList names;
    for (const Kind& kind : allKinds())
        names << QString::fromLatin1(kind.name);
    return names;
}

// Produces 60 samples: ten kinds, two languages and three variants, nested in that order. Nothing
// is random, so with the same fonts the set is the same on each call.
QList<OcrScreenTextSample> OcrScreenTextSet::build()
{
    // Seventeen different sizes, the even ones first, used in turn across all samples. Six samples
    // per kind do not divide into 17, so the kinds start at different points of the cycle: labels
    // begin at 12, menus at 24, and the last dialog wraps round to 12.
    static const int sizes[] = {12, 14, 16, 18, 20, 22, 24, 26, 28, 13, 15, 17, 19, 21, 23, 25, 27};
    QList<OcrScreenTextSample> samples;
    int index = 0;
    for (const Kind& kind : allKinds()) {
        for (int lang = 0; lang < 2; ++lang) {
            for (int variant = 0; variant < 3; ++variant) {
                Spec spec;
                spec.lang = lang;
                spec.language = lang == 0 ? QStringLiteral("en") : QStringLiteral("zh");
                spec.variant = variant;
                spec.px = sizes[index % int(std::size(sizes))];
                ++index;
                // Terminals are mostly dark; everything else has one dark variant of three.
                const bool dark = variant == 1 || (std::strstr(kind.name, "terminal") && variant == 0);
                // A new page per sample, so no items or rows carry over. The layout has to run
                // before render() and rows(), which only report what it has queued.
                Page page(theme(dark));
                kind.draw(page, spec);
                OcrScreenTextSample sample;
                sample.kind = QString::fromLatin1(kind.name);
                sample.language = spec.language;
                sample.dark = dark;
                sample.pixelSize = spec.px;
                // The variant is not part of the name. Names are still unique, because the three
                // variants of a kind and language take neighbouring, differing sizes:
                // labels-en-light-12px is followed by labels-en-dark-14px. The first arg() call
                // fills three places at once, leaving %4 for the size.
                sample.name = QStringLiteral("%1-%2-%3-%4px")
                                  .arg(sample.kind, sample.language, dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                  .arg(spec.px);
                sample.image = page.render(16);
                sample.rows = page.rows();
                samples.append(sample);
            }
        }
    }
    return samples;
}
