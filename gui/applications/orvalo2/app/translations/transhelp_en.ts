<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB">
<context>
    <name>TransHelp</name>
    <message>
        <source>TXT_HELP_MAIN</source>
        <translation>The settings lead to the settings of the device (network, language, date and time, operating times, display), the events, the user level and cleaning; from the user level Service on also to the technician's tools. Tap a row to open it; Back returns to the home screen.</translation>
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
        <source>TXT_HELP_OBJECTS</source>
        <translation>Choose the imaged objects. A row with a group opens the group; Back leads one level up, OK takes the choice.</translation>
    </message>
    <message>
        <source>TXT_HELP_QUADRANTS</source>
        <translation>Tap the quadrants that are imaged; a second tap takes the choice back.</translation>
    </message>
    <message>
        <source>TXT_HELP_IMAGEPROCESSORSCREEN</source>
        <translation>Page through the images with the arrows. Tap the image or Edit to open it; Delete removes it from the scanner; Image info shows its grey values and the patient data. Done ends the browsing.</translation>
    </message>
    <!-- Scanning from the home screen -->
    <message>
        <source>TXT_HELP_SCANPREPARESCREEN</source>
        <translation>The scanner is ready. Insert the image plate into the slot; the scan starts by itself. End finishes the scan, Erase switches the erasing of the plates on or off.</translation>
    </message>
    <message>
        <source>TXT_HELP_MODESELECTIONSCREEN</source>
        <translation>Choose the scan mode of this scan. Next starts the scan, Cancel returns to the home screen.</translation>
    </message>
    <message>
        <source>TXT_HELP_SCANNERSTARTSCREEN</source>
        <translation>Tap a workflow to connect the scanner and begin it; the arrows show further workflows. Settings opens the service menu. When a PC takes the scanner or jobs are waiting, the matching workflow opens by itself.</translation>
    </message>
    <message>
        <source>TXT_HELP_PROJECTSCREEN</source>
        <translation>Enter the patient's data. "Last patient" brings back the values of the last job. Forward leads to the choice of the imaged object.</translation>
    </message>
    <message>
        <source>TXT_HELP_XRAYSETTINGSSCREEN</source>
        <translation>Check or change the exposure values of this image. Forward starts the scan.</translation>
    </message>
    <message>
        <source>TXT_HELP_SCANSERVICE</source>
        <translation>The settings of the device, the events, the user level, the help, cleaning and the technician's tools: the scanner's report, the sensors and actors, the oscilloscope, maintenance, resetting and the counters after a unit was replaced. From the user level Service on the service menu, from Factory on the factory settings. Back returns to the home screen.</translation>
    </message>
    <message>
        <source>TXT_HELP_DISPLAY</source>
        <translation>The brightness of the screen and the calibration of the touch screen.</translation>
    </message>
</context>
</TS>
