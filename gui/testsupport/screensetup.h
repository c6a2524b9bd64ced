// Screen geometry of the frame-widget tests: the widgets scale their design
// constants once per process, so each test program sets its screen type
// once, before the first widget is built, and keeps it.
#pragma once

#include <ostream>

#include <QCoreApplication>
#include <QFontInfo>
#include <QRect>
#include <QString>

#include "screengeometrymanager.h"

inline void setUpTestScreen(ScreenType type, const QString &basePath)
{
    ScreenGeometryManager *geo = ScreenGeometryManager::getInstance();
    geo->setBasePath(basePath);
    geo->setScreenType(type);
    geo->setFontFamily(QStringLiteral("DejaVu Sans"));
    geo->updateLanguageDependencies();
}

// Lets posted layout requests and paints run.
inline void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Rectangles and sizes in test messages.
inline void PrintTo(const QRect &r, std::ostream *out)
{
    *out << "QRect(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
}

inline void PrintTo(const QSize &s, std::ostream *out)
{
    *out << "QSize(" << s.width() << "x" << s.height() << ")";
}
