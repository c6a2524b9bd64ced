// What the image strip and image data screen tests share, at one screen
// type per program (FRAME_SCREEN_TYPE): the drawn arrow pictures, the
// settings of tests/data/imagestrip read into the program's database, and
// a SCANNER_ROOT of the user interface's own, where the copies of the
// card's files arrive.
#pragma once

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "genericvalueinfomanager.h"
#include "objectfixture.h"
#include "screensetup.h"
#include "testfileconnector.h"

namespace StripFixture {

// Members are destroyed in reverse order, so the connector ends before the two folders are
// removed, one of which holds its user settings file.
struct State {
    QTemporaryDir folder;
    QTemporaryDir uiRoot;
    TestFileConnector connector;
    QString userIni() const { return folder.filePath(QStringLiteral("prop_user.ini")); }
};

// A grey triangle pointing in the direction ("UP", "DOWN", "LEFT", "RIGHT").
inline bool drawArrow(const QString &folder, const char *name, int side, const char *direction)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(60, 60, 60));
    // With a side of 20, a is 5, b is 15 and m is 10: "UP" has its tip at (10, 5) and its base
    // from (2, 15) to (18, 15). A direction other than the first three is drawn as "RIGHT".
    const qreal a = side * 0.25, b = side * 0.75, m = side / 2.0;
    QPolygonF triangle;
    if (qstrcmp(direction, "UP") == 0)
        triangle = QPolygonF({QPointF(m, a), QPointF(side - 2.0, b), QPointF(2.0, b)});
    else if (qstrcmp(direction, "DOWN") == 0)
        triangle = QPolygonF({QPointF(2.0, a), QPointF(side - 2.0, a), QPointF(m, b)});
    else if (qstrcmp(direction, "LEFT") == 0)
        triangle = QPolygonF({QPointF(a, m), QPointF(b, 2.0), QPointF(b, side - 2.0)});
    else
        triangle = QPolygonF({QPointF(b, m), QPointF(a, 2.0), QPointF(a, side - 2.0)});
    painter.drawPolygon(triangle);
    // Painting must be finished before the image is saved.
    painter.end();
    // mkpath also makes the missing parent folders; false when the folder or the picture cannot be
    // written.
    return QDir().mkpath(folder) && image.save(folder + QLatin1Char('/') + QString::fromLatin1(name), "PNG");
}

// GoogleTest runs an environment's SetUp once before the tests and its TearDown after them, so the
// tests of a program share one State, reached through instance().
class Environment : public ::testing::Environment {
public:
    Environment(ScreenType type, const char *typeFolder) : m_type(type), m_typeFolder(typeFolder) {}
    void SetUp() override
    {
        // Kept local until everything worked: after a failure it is released on return and
        // instance() stays null.
        auto state = std::make_unique<State>();
        // Comes first, as the arrow size below is scaled for the screen set up here.
        setUpTestScreen(m_type, state->folder.path());
        const QString buttons = state->folder.filePath(
            QStringLiteral("Resources/%1/buttons").arg(QString::fromLatin1(m_typeFolder)));
        const int side = ScreenGeometryManager::getInstance()->scaleX(20);
        bool drawn = true;
        for (const char *dir : {"UP", "DOWN", "LEFT", "RIGHT"})
            for (const char *mode : {"ACTIVE", "PRESSED", "INACTIVE"}) {
                // Gives names such as "ARROW_UP_ACTIVE.PNG"; the three modes of a direction get
                // the same picture.
                const QByteArray name = QByteArray("ARROW_") + dir + "_" + mode + ".PNG";
                // After the first failure no further arrow is drawn, and the false is kept.
                drawn = drawn && drawArrow(buttons, name.constData(), side, dir);
            }
        EXPECT_TRUE(drawn);
        // The 1 replaces a value already set; setenv copies the text, so the temporary may go.
        setenv("SCANNER_ROOT", state->uiRoot.path().toLocal8Bit().constData(), 1);
        GenericValueInfoManager::getInstance()->init(QStringLiteral(GUI_TEST_DATA "/imagedata/propinfo.cfg"));
        const bool started = state->connector.start(QStringLiteral(GUI_TEST_DATA "/imagestrip/prop.ini"),
                                                    state->userIni());
        EXPECT_TRUE(started);
        if (drawn && started)
            instance() = std::move(state);
    }
    void TearDown() override
    {
        // The state goes while SCANNER_ROOT is still set, so the connector ends in the
        // surroundings it was started in.
        instance().reset();
        unsetenv("SCANNER_ROOT");
    }
    static std::unique_ptr<State> &instance()
    {
        // One static for the whole program, even when several sources include this header.
        static std::unique_ptr<State> state;
        return state;
    }

private:
    ScreenType m_type;
    const char *m_typeFolder;
};

// A record as the controller keeps it: patient, date, time, statistics.
inline ImageData imageRecord(const QString &id, const QString &last, int largest)
{
    ImageData d;
    d.patientId.setValue(id);
    d.patientLastName.setValue(last);
    d.patientFirstName.setValue(QStringLiteral("Anna"));
    d.contentDate.setValue(QStringLiteral("20261227"));
    d.contentTime.setValue(QStringLiteral("101500"));
    d.smallestPixelValue.setValue(QStringLiteral("10"));
    d.averagePixelValue.setValue(QStringLiteral("3000"));
    // Stored as text like the other values: 4000 becomes "4000".
    d.largestPixelValue.setValue(QString::number(largest));
    d.acquisitionModeId.setValue(QStringLiteral("49"));
    return d;
}

} // namespace StripFixture
