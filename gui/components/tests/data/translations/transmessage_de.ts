<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>TransMessage</name>
    <message>
        <source>TXT_MSG_10001</source>
        <translation>Einzug blockiert</translation>
    </message>
    <message>
        <source>TXT_MSG_822149121</source>
        <translation>Interner Fehler der Bedienoberfläche</translation>
    </message>
</context>
</TS>
