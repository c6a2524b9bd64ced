<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>TransCommon</name>
    <message>
        <source>TXT_NAME</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>TXT_BIRTH</source>
        <translation>Geburtstag</translation>
    </message>
</context>
</TS>
