#pragma once
// The Qt headers that most of our sources include, precompiled once and reused by every target.
// Whole module headers (<QtWidgets/QtWidgets> and friends) made a 365 MB image that every
// compile had to load, which cost more than parsing the few headers a file really needs.
#include <QApplication>
#include <QBoxLayout>
#include <QColor>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QObject>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
