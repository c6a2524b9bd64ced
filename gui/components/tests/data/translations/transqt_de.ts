<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>TransCommon</name>
    <message>
        <source>TXT_QT_ONLY</source>
        <translation>Aus der Qt-Datei</translation>
    </message>
</context>
</TS>
