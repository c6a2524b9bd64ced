<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB">
<context>
    <name>TransMessage</name>
    <message>
        <source>TXT_MSG_824246274</source>
        <translation>The system could not be started due to an internal error</translation>
    </message>
    <message>
        <source>TXT_MSG_822149121</source>
        <translation>Internal GUI error</translation>
    </message>
    <message>
        <source>TXT_MSG_1092288527</source>
        <translation>Could not write to file</translation>
    </message>
    <message>
        <source>TXT_MSG_905969679</source>
        <translation>Firmware is not running</translation>
    </message>
    <message>
        <source>TXT_MSG_1092681738</source>
        <translation>No scanner modes for class available</translation>
    </message>
    <message>
        <source>TXT_MSG_1627455491</source>
        <translation>This alarm is a test only</translation>
    </message>
    <message>
        <source>TXT_MSG_805698576</source>
        <translation>Internal device error. Please restart the device.</translation>
    </message>
    <message>
        <source>TXT_MSG_3</source>
        <translation>The device control could not set up its start mode. Please restart the device.</translation>
    </message>
    <message>
        <source>TXT_MSG_8</source>
        <translation>The image buffer could not be set up. Please restart the device.</translation>
    </message>
    <message>
        <source>TXT_MSG_20</source>
        <translation>A device setting is invalid. Please call service.</translation>
    </message>
    <message>
        <source>TXT_MSG_78</source>
        <translation>Not enough free space for images. Please transfer or delete images.</translation>
    </message>
    <message>
        <source>TXT_MSG_11</source>
        <translation>Internal error of the device control. Please restart the device; if the fault stays, call service.</translation>
    </message>
    <message>
        <source>TXT_MSG_14</source>
        <translation>Internal sequence error of the entry. Please restart the device.</translation>
    </message>
    <message>
        <source>TXT_MSG_200</source>
        <translation>The counters could not be loaded (checksum error). Please call service.</translation>
    </message>
    <message>
        <source>TXT_MSG_1007</source>
        <translation>The counter memory cannot be read or written. Please call service.</translation>
    </message>
    <message>
        <source>TXT_MSG_1010</source>
        <translation>The main board is too hot. Please let the device cool down and keep the vents free.</translation>
    </message>
    <message>
        <source>TXT_MSG_1022</source>
        <translation>Image acquisition could not be set up. Please restart the device.</translation>
    </message>
    <message>
        <source>TXT_MSG_1023</source>
        <translation>Image acquisition could not be started or has failed. Please restart the device.</translation>
    </message>
    <message>
        <source>TXT_MSG_1024</source>
        <translation>Image data were lost during acquisition; the image may be incomplete.</translation>
    </message>
    <message>
        <source>TXT_MSG_1026</source>
        <translation>The scan mode could not be set up. Please choose another mode or call service.</translation>
    </message>
    <message>
        <source>TXT_MSG_1104</source>
        <translation>The eraser lamp has failed. Please call service.</translation>
    </message>
    <message>
        <source>TXT_MSG_1116</source>
        <translation>The entry is blocked or there is an object in the entry. Please clear the entry.</translation>
    </message>
    <message>
        <source>TXT_MSG_1117</source>
        <translation>The entry or transport position is wrong or cannot be read. Please tap "Recover"; if that does not help, restart the device.</translation>
    </message>
    <message>
        <source>TXT_MSG_1118</source>
        <translation>The cover is missing. Please fit the cover.</translation>
    </message>
    <message>
        <source>TXT_MSG_1120</source>
        <translation>The transport motor reported a fault at start-up. Please call service.</translation>
    </message>
    <message>
        <source>TXT_MSG_1121</source>
        <translation>The slider is missing. Please insert the slider.</translation>
    </message>
    <message>
        <source>TXT_MSG_1150</source>
        <translation>The eraser is too hot. Please let the device cool down.</translation>
    </message>
    <message>
        <source>TXT_MSG_1153</source>
        <translation>The entry, eraser or transport failed during the scan.</translation>
    </message>
    <message>
        <source>TXT_MSG_1160</source>
        <translation>The polygon mirror does not reach its speed. Please call service.</translation>
    </message>
    <message>
        <source>TXT_MSG_1171</source>
        <translation>Laser current fault. Please call service.</translation>
    </message>
    <message>
        <source>TXT_MSG_1172</source>
        <translation>The laser or the line-start detection is not working. Please call service.</translation>
    </message>
    <message>
        <source>TXT_MSG_1180</source>
        <translation>Internal sequence error of the device control (illegal state change). Please restart the device.</translation>
    </message>
    <message>
        <source>TXT_MSG_10000</source>
        <translation>Too much ambient light. Please shield the device from direct light.</translation>
    </message>
    <message>
        <source>TXT_MSG_10003</source>
        <translation>The eraser lamp has reached its intended number of starts. Please have the lamp replaced.</translation>
    </message>
    <message>
        <source>TXT_MSG_10006</source>
        <translation>An image could not be created and was not stored.</translation>
    </message>
    <message>
        <source>TXT_MSG_10008</source>
        <translation>The device is getting warm. Please keep the vents free.</translation>
    </message>
    <message>
        <source>TXT_MSG_10011</source>
        <translation>The transport has reached its maintenance distance. Please have it serviced.</translation>
    </message>
    <message>
        <source>TXT_MSG_10015</source>
        <translation>The plate was not seen by both side sensors. Please insert the plate straight.</translation>
    </message>
    <message>
        <source>TXT_MSG_10017</source>
        <translation>The device is winding down (button 1 pressed).</translation>
    </message>
    <message>
        <source>TXT_MSG_10018</source>
        <translation>Maintenance of the device is due. Please call service.</translation>
    </message>
</context>
</TS>
