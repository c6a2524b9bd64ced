// The Pemo controller (vroctrl -sim), with no plates of the simulated user,
// and image sets put on its simulated card before it starts: "<root>/mnt/card/PM000815/KF00000n" with the
// picture, the thumbnail (one plain colour per image, so a probe tells them
// apart) and the metadata side file. The controller lists them at its
// start. The controller runs in a folder of its own; the caller gives the
// user interface another SCANNER_ROOT, so its copies of the thumbnails
// arrive through the file transfer.
#pragma once

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>
#include <string>

#include "controllerconnection.h"
#include "imagedata.h"
#include "programrun.h"
#include "simcontroller.h"
#include "waitfor.h"

class CardController : public SimController {
public:
    CardController() : SimController(VROCTRL_PEMO_PROGRAM, PEMO_DEVICE_INI) {}

    static QString cardFile(int n, const char *suffix)
    {
        return QStringLiteral("/mnt/card/PM000815/KF%1%2").arg(n, 6, 10, QLatin1Char('0')).arg(QLatin1String(suffix));
    }
    static QColor thumbColour(int n) { return QColor::fromHsv((n * 47) % 360, 200, 220); }

    // An image set: the record's paths are set to the set's files. With
    // `states` the metadata holds them as its "PresentationStates", and
    // with `halves` the thumbnail's left half is red and its right half blue.
    bool putImage(int n, ImageData record, const QJsonArray &states = QJsonArray(), bool halves = false)
    {
        record.pathImage.setValue(cardFile(n, ".png"));
        record.pathImageThumb.setValue(cardFile(n, "_thumb.png"));
        record.pathImageSmall.setValue(QString());
        QByteArray json;
        record.toJson(json, false);
        // What the controller adds of its own: time, statistics, mode, files.
        QJsonObject object = QJsonDocument::fromJson(json).object();
        for (const ImageDataValue *v :
             {&record.contentTime, &record.contentDate, &record.smallestPixelValue, &record.largestPixelValue,
              &record.averagePixelValue, &record.acquisitionModeId})
            object.insert(v->getKeyValue(), v->getRecord().value);
        QJsonObject files;
        for (const ImageDataValue *v : {&record.pathImage, &record.pathImageThumb, &record.pathImageSmall})
            files.insert(v->getKeyValue(), v->getRecord().value);
        object.insert(QStringLiteral("AdditionalScanInfo"), files);
        if (!states.isEmpty())
            object.insert(QStringLiteral("PresentationStates"), states);
        json = QJsonDocument(object).toJson(QJsonDocument::Compact);
        if (!QDir().mkpath(real(QStringLiteral("/mnt/card/PM000815"))))
            return false;
        QImage picture(64, 48, QImage::Format_Grayscale8);
        picture.fill(128);
        QImage thumb(40, 30, QImage::Format_RGB32);
        thumb.fill(thumbColour(n));
        if (halves) {
            thumb.fill(Qt::blue);
            for (int y = 0; y < thumb.height(); ++y)
                for (int x = 0; x < thumb.width() / 2; ++x)
                    thumb.setPixelColor(x, y, Qt::red);
        }
        QFile side(real(cardFile(n, ".json")));
        return picture.save(real(cardFile(n, ".png")), "PNG") && thumb.save(real(cardFile(n, "_thumb.png")), "PNG") &&
               side.open(QIODevice::WriteOnly) && side.write(json) == json.size();
    }

    // Starts the controller and the command layer; true once it lists
    // `images` images.
    // The simulated user puts no plate in: the card's images are the test's
    // own, and a plate put into the entry while a service screen holds the
    // scanner (the oscilloscope, the cleaning) would raise an entry alarm.
    bool start(int images)
    {
        if (!SimController::start(withSectionSetting(shippedIni(), "[Simulation]", "PlateCount", "0")))
            return false;
        connection = std::make_unique<ControllerConnection>();
        // The sanitised controller may take longer than the protocol's 5 s
        // to answer a removal on a busy machine.
        connection->command.setReceiveTimeout(30000);
        if (!connection->open(url(), 400, 60000))
            return false;
        return waitFor(
            [&] {
                QList<unsigned long> ids;
                return connection->command.getImageList(ids) == 0 && ids.size() == images;
            },
            60000);
    }

    // Ends before the controller does.
    std::unique_ptr<ControllerConnection> connection;
};
