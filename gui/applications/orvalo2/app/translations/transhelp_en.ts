<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB">
<context>
    <name>TransHelp</name>
    <message>
        <source>TXT_HELP_MAIN</source>
        <translation>The main menu leads to the settings, the events of the device and the service functions. Tap a row to open it; Back returns to the previous screen.</translation>
    </message>
    <message>
        <source>TXT_HELP_SETTINGS</source>
        <translation>Here you set the network, the language, date and time and the operating times of the device.</translation>
    </message>
    <message>
        <source>TXT_HELP_SERVICE</source>
        <translation>The service functions are meant for the technician: calibration of the touch screen and the performance of the network connection.</translation>
    </message>
    <message>
        <source>TXT_HELP_SCANNERSTARTSCREEN</source>
        <translation>Tap a workflow to connect the scanner and begin it; the arrows show further workflows. Settings opens the service menu. When a PC takes the scanner or jobs are waiting, the matching workflow opens by itself.</translation>
    </message>
</context>
</TS>
