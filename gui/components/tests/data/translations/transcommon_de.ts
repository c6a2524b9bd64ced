<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>TransCommon</name>
    <message>
        <source>TXT_OK</source>
        <translation>Jawohl</translation>
    </message>
    <message>
        <source>TXT_CANCEL</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>TXT_SIZE</source>
        <translation>Größe</translation>
    </message>
</context>
</TS>
