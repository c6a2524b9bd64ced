// The imaged objects of the tests (tests/data/objects): prop.ini with the
// tree HEAD > UPPER, LOWER, LOOPA > LOOPB > LOOPA (two maps naming each
// other), MISSING (no map file) and BROKEN (no well-formed XML), read by
// the settings-file connector into the program's database, with the image
// maps found from the fixture folder (the current folder). The pictures are
// drawn into a folder of the program: plain colours, so a probe tells them
// apart.
#pragma once

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

#include "screensetup.h"
#include "testfileconnector.h"

namespace ObjectFixture {

inline const QColor UpperOff(200, 0, 0);
inline const QColor UpperOn(0, 0, 230);
inline const QColor Lower(230, 230, 0);
inline const QColor Tooth(0, 160, 160);
inline const QColor SwitchOn(0, 200, 0);
inline const QColor SwitchOff(120, 0, 120);

struct State {
    QTemporaryDir folder;
    TestFileConnector connector;

    QString userIni() const { return folder.filePath(QStringLiteral("prop_user.ini")); }
};

inline bool drawPicture(const QString &folder, const char *name, QSize size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return QDir().mkpath(folder) && image.save(folder + QLatin1Char('/') + QString::fromLatin1(name), "PNG");
}

inline bool drawArrow(const QString &folder, const char *name, int side, bool up)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(60, 60, 60));
    const qreal top = side * 0.25, bottom = side * 0.75;
    const QPolygonF triangle =
        up ? QPolygonF({QPointF(side / 2.0, top), QPointF(side - 2.0, bottom), QPointF(2.0, bottom)})
           : QPolygonF({QPointF(2.0, top), QPointF(side - 2.0, top), QPointF(side / 2.0, bottom)});
    painter.drawPolygon(triangle);
    painter.end();
    return QDir().mkpath(folder) && image.save(folder + QLatin1Char('/') + QString::fromLatin1(name), "PNG");
}

// Sets the screen type up (once per program) and starts the connector;
// null (with a failure) when something is missing.
inline std::unique_ptr<State> start(ScreenType type, const char *typeFolder, QSize indicator)
{
    auto setup = std::make_unique<State>();
    const QString icons = setup->folder.filePath(
        QStringLiteral("Resources/%1/icons").arg(QString::fromLatin1(typeFolder)));
    const bool drawn = drawPicture(icons, "UPPER_OFF.PNG", QSize(12, 10), UpperOff) &&
                       drawPicture(icons, "UPPER_ON.PNG", QSize(12, 10), UpperOn) &&
                       drawPicture(icons, "LOWER.PNG", QSize(12, 10), Lower) &&
                       drawPicture(icons, "TOOTH.PNG", QSize(12, 10), Tooth) &&
                       drawPicture(icons, "AKTIVIERT_JA.PNG", indicator, SwitchOn) &&
                       drawPicture(icons, "AKTIVIERT_NEIN.PNG", indicator, SwitchOff);
    EXPECT_TRUE(drawn);
    setUpTestScreen(type, setup->folder.path());
    // The list's page arrows, at the size of the screen type.
    const QString buttons = setup->folder.filePath(
        QStringLiteral("Resources/%1/buttons").arg(QString::fromLatin1(typeFolder)));
    const int side = ScreenGeometryManager::getInstance()->scaleX(20);
    for (const char *name : {"ARROW_UP_ACTIVE.PNG", "ARROW_UP_PRESSED.PNG", "ARROW_UP_INACTIVE.PNG",
                             "ARROW_DOWN_ACTIVE.PNG", "ARROW_DOWN_PRESSED.PNG", "ARROW_DOWN_INACTIVE.PNG"})
        EXPECT_TRUE(drawArrow(buttons, name, side, qstrncmp(name, "ARROW_UP", 8) == 0));
    const QString data = QStringLiteral(GUI_TEST_DATA "/objects");
    EXPECT_TRUE(QDir::setCurrent(data));
    const bool started = setup->connector.start(data + QStringLiteral("/prop.ini"), setup->userIni());
    EXPECT_TRUE(started);
    if (!drawn || !started)
        return nullptr;
    return setup;
}

// The fixture for the whole program, set up before its first test and
// taken down after its last one, while the application object lives:
//   const auto *env = ::testing::AddGlobalTestEnvironment(new ObjectFixture::Environment(...));
class Environment : public ::testing::Environment {
public:
    Environment(ScreenType type, const char *typeFolder, QSize indicator)
        : m_type(type), m_typeFolder(typeFolder), m_indicator(indicator)
    {}
    void SetUp() override { instance() = start(m_type, m_typeFolder, m_indicator); }
    void TearDown() override { instance().reset(); }
    // Null when the set-up failed.
    static std::unique_ptr<State> &instance()
    {
        static std::unique_ptr<State> setup;
        return setup;
    }

private:
    ScreenType m_type;
    const char *m_typeFolder;
    QSize m_indicator;
};

} // namespace ObjectFixture
