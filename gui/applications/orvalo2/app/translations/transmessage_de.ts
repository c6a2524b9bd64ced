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
</context>
</TS>
