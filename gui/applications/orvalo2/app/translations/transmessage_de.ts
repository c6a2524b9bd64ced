<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>TransMessage</name>
    <message>
        <source>TXT_MSG_824246274</source>
        <translation>Das System konnte wegen eines internen Fehlers nicht gestartet werden</translation>
    </message>
    <message>
        <source>TXT_MSG_822149121</source>
        <translation>Interner Fehler der Bedienoberfläche</translation>
    </message>
    <message>
        <source>TXT_MSG_1092288527</source>
        <translation>Die Datei konnte nicht geschrieben werden</translation>
    </message>
    <message>
        <source>TXT_MSG_905969679</source>
        <translation>Die Firmware läuft nicht</translation>
    </message>
    <message>
        <source>TXT_MSG_1092681738</source>
        <translation>Für diese Klasse gibt es keine Scan-Modi</translation>
    </message>
    <message>
        <source>TXT_MSG_1627455491</source>
        <translation>Diese Meldung ist nur ein Test</translation>
    </message>
    <message>
        <source>TXT_MSG_805698576</source>
        <translation>Interner Gerätefehler. Bitte starten Sie das Gerät neu.</translation>
    </message>
    <message>
        <source>TXT_MSG_3</source>
        <translation>Die Gerätesteuerung konnte ihren Startmodus nicht einrichten. Bitte das Gerät neu starten.</translation>
    </message>
    <message>
        <source>TXT_MSG_8</source>
        <translation>Der Bildspeicher konnte nicht eingerichtet werden. Bitte das Gerät neu starten.</translation>
    </message>
    <message>
        <source>TXT_MSG_20</source>
        <translation>Eine Geräteeinstellung ist ungültig. Bitte den Service rufen.</translation>
    </message>
    <message>
        <source>TXT_MSG_78</source>
        <translation>Zu wenig freier Speicher für Bilder. Bitte Bilder übertragen oder löschen.</translation>
    </message>
    <message>
        <source>TXT_MSG_11</source>
        <translation>Interner Fehler der Gerätesteuerung. Bitte das Gerät neu starten; bleibt der Fehler, den Service rufen.</translation>
    </message>
    <message>
        <source>TXT_MSG_14</source>
        <translation>Interner Ablauffehler des Einzugs. Bitte das Gerät neu starten.</translation>
    </message>
    <message>
        <source>TXT_MSG_200</source>
        <translation>Die Zählerstände konnten nicht geladen werden (Prüfsummenfehler). Bitte den Service rufen.</translation>
    </message>
    <message>
        <source>TXT_MSG_1007</source>
        <translation>Der Zählerspeicher kann nicht gelesen oder beschrieben werden. Bitte den Service rufen.</translation>
    </message>
    <message>
        <source>TXT_MSG_1010</source>
        <translation>Die Hauptplatine ist zu heiß. Bitte das Gerät abkühlen lassen und die Lüftung frei halten.</translation>
    </message>
    <message>
        <source>TXT_MSG_1022</source>
        <translation>Die Bildaufnahme konnte nicht eingerichtet werden. Bitte das Gerät neu starten.</translation>
    </message>
    <message>
        <source>TXT_MSG_1023</source>
        <translation>Die Bildaufnahme konnte nicht gestartet werden oder ist ausgefallen. Bitte das Gerät neu starten.</translation>
    </message>
    <message>
        <source>TXT_MSG_1024</source>
        <translation>Bei der Aufnahme gingen Bilddaten verloren; das Bild kann unvollständig sein.</translation>
    </message>
    <message>
        <source>TXT_MSG_1026</source>
        <translation>Der Scan-Modus konnte nicht eingestellt werden. Bitte einen anderen Modus wählen oder den Service rufen.</translation>
    </message>
    <message>
        <source>TXT_MSG_1104</source>
        <translation>Die Löschlampe ist ausgefallen. Bitte den Service rufen.</translation>
    </message>
    <message>
        <source>TXT_MSG_1116</source>
        <translation>Der Einzug ist blockiert oder ein Gegenstand liegt im Einzug. Bitte den Einzug frei machen.</translation>
    </message>
    <message>
        <source>TXT_MSG_1117</source>
        <translation>Die Position von Einzug oder Transport ist falsch oder nicht lesbar. Bitte „Fehler beheben“ tippen; hilft das nicht, das Gerät neu starten.</translation>
    </message>
    <message>
        <source>TXT_MSG_1118</source>
        <translation>Die Abdeckung fehlt. Bitte die Abdeckung aufsetzen.</translation>
    </message>
    <message>
        <source>TXT_MSG_1120</source>
        <translation>Der Transportmotor meldet beim Start eine Störung. Bitte den Service rufen.</translation>
    </message>
    <message>
        <source>TXT_MSG_1121</source>
        <translation>Der Schieber fehlt. Bitte den Schieber einsetzen.</translation>
    </message>
    <message>
        <source>TXT_MSG_1150</source>
        <translation>Der Löscher ist zu heiß. Bitte das Gerät abkühlen lassen.</translation>
    </message>
    <message>
        <source>TXT_MSG_1153</source>
        <translation>Einzug, Löscher oder Transport sind während des Scans ausgefallen.</translation>
    </message>
    <message>
        <source>TXT_MSG_1160</source>
        <translation>Der Polygonspiegel erreicht seine Drehzahl nicht. Bitte den Service rufen.</translation>
    </message>
    <message>
        <source>TXT_MSG_1171</source>
        <translation>Störung des Laserstroms. Bitte den Service rufen.</translation>
    </message>
    <message>
        <source>TXT_MSG_1172</source>
        <translation>Der Laser oder die Zeilenerkennung arbeitet nicht. Bitte den Service rufen.</translation>
    </message>
    <message>
        <source>TXT_MSG_1180</source>
        <translation>Interner Ablauffehler der Gerätesteuerung (unzulässiger Zustandswechsel). Bitte das Gerät neu starten.</translation>
    </message>
    <message>
        <source>TXT_MSG_10000</source>
        <translation>Zu viel Umgebungslicht. Bitte das Gerät vor direktem Licht schützen.</translation>
    </message>
    <message>
        <source>TXT_MSG_10003</source>
        <translation>Die Löschlampe hat die vorgesehene Zahl an Einschaltungen erreicht. Bitte die Lampe tauschen lassen.</translation>
    </message>
    <message>
        <source>TXT_MSG_10006</source>
        <translation>Ein Bild konnte nicht erstellt werden und wurde nicht gespeichert.</translation>
    </message>
    <message>
        <source>TXT_MSG_10008</source>
        <translation>Das Gerät wird warm. Bitte die Lüftung frei halten.</translation>
    </message>
    <message>
        <source>TXT_MSG_10011</source>
        <translation>Der Transport hat seine Wartungsstrecke erreicht. Bitte eine Wartung durchführen lassen.</translation>
    </message>
    <message>
        <source>TXT_MSG_10015</source>
        <translation>Die Platte wurde nicht von beiden Seitensensoren erkannt. Bitte die Platte gerade einlegen.</translation>
    </message>
    <message>
        <source>TXT_MSG_10017</source>
        <translation>Das Gerät fährt herunter (Taste 1 gedrückt).</translation>
    </message>
    <message>
        <source>TXT_MSG_10018</source>
        <translation>Eine Wartung des Geräts ist fällig. Bitte den Service rufen.</translation>
    </message>
</context>
</TS>
