<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>TransCommon</name>
    <message>
        <source>TXT_SCREENHEADLINE_HELP</source>
        <translation>Hilfe zur Seite</translation>
    </message>
    <message>
        <source>TXT_SETTINGS</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>TXT_NETWORK</source>
        <translation>Netzwerk</translation>
    </message>
</context>
</TS>
