#pragma once
// Precompiled once and reused by every target (see lm_use_pch).
#include <QtCore/QtCore>
#include <QtGui/QtGui>
#include <QtWidgets/QtWidgets>
#include <QtNetwork/QtNetwork>
#include <functional>
#include <memory>
#include <optional>
