// The scanner hardware as the controller sees it: the devices on the I2C bus
// and the registers of the two FPGAs.
#pragma once

// Devices (7-bit addresses).
enum {
    I2C_ADDR_CPU_FPGA = 0x70,         // CPU FPGA
    I2C_ADDR_MAIN_FPGA = 0x71,        // main FPGA
    I2C_ADDR_ANALOG_IO = 0x48,        // PMT set-point output, four monitor inputs
    I2C_ADDR_FM75_LASER = 0x49,       // FM75 temperature sensor at the laser
    I2C_ADDR_FM75_MAIN = 0x4A,        // FM75 temperature sensor on the mainboard
    I2C_ADDR_STATISTIC_EEPROM = 0x50, // counter EEPROM (16-bit addresses)
    I2C_ADDR_FOCUS_EEPROM = 0x56,     // focus table EEPROM of the Zt58 laser
    I2C_ADDR_LASER_DAC = 0x0E,        // laser power converter of the Zt58 laser
    I2C_ADDR_RTC = 0x68,              // ISL12057 real-time clock

    // Devices of the Pemo and the Tarsel board.
    I2C_ADDR_HV_DAC = 0x0C,      // PMT high-voltage converter
    I2C_ADDR_MONITOR_ADC = 0x29, // voltage monitor, words at 16, 32, 64, 128
    // Devices of the Pemo board.
    I2C_ADDR_FM75_ERASER = 0x4C, // FM75 temperature sensor at the eraser
    I2C_ADDR_PEMO_LED = 0x60,    // key and LED port
    // Device of the Tarsel board.
    I2C_ADDR_TARSEL_IO_EXPANDER = 0x76,
};

// Commands of the analogue converter I2C_ADDR_ANALOG_IO.
enum {
    ANALOG_IO_SETPOINT = 0x40, // write byte: PMT high-voltage set-point
    ANALOG_IO_MONITOR0 = 0x41, // read byte: monitor channel 0 (0x42..0x44: 1..3)
};

// FPGA registers (the same numbering on both FPGAs).
enum {
    FPGA_VERSION_HI = 16,
    FPGA_VERSION_LO = 17,
    FPGA_LASER_GATE = 18, // 0 releases the laser, 8 holds it off
    FPGA_HV_ENABLE = 19,  // 1 PMT high voltage on, 0 off
    FPGA_GPIO = 20,
    FPGA_FOCUS_CTRL = 80,
    FPGA_FOCUS_RUN = 81,      // 0 stops and allows programming, 128 starts
    FPGA_FOCUS_POS = 84,      // 84-87, 32-bit little-endian
    FPGA_FOCUS_CMD = 88,      // 88-95, move command list
    FPGA_POLYGON_SPEED = 96,  // word
    FPGA_POLYGON_STATUS = 98, // bit 0 = speed reached
    FPGA_LASER_POWER = 104,   // write: power step; read: status, bit 7 = error
    FPGA_LASER_MODE = 105,
    FPGA_LASER_TIMECONST = 106,
    FPGA_SAMPLER_EVENTS = 128, // 128-155
    FPGA_SOL_COUNT = 188,      // 188-191, bit 7 of 191 = not valid
    FPGA_SAMPLE_COUNT = 192,
    FPGA_SAMPLE_CTRL = 193,
    FPGA_SAMPLE_SCALE = 194,        // word
    FPGA_ADC_OFFSET = 196,          // word
    FPGA_ADC_MEAN = 198,            // word
    FPGA_LINE_PIXELS = 200,         // word
    FPGA_LINE_PIXELS_QUARTER = 202, // word
    FPGA_SAMPLER_SELECT = 207,      // word
    FPGA_STREAM_CTRL = 208,
    FPGA_STREAM_THRESHOLD = 210,  // word
    FPGA_DUMMY_PIXEL_COUNT = 212, // word
    FPGA_DUMMY_PIXEL_VALUE = 214, // word
    FPGA_FRAME_WIDTH = 216,       // word
    FPGA_FRAME_HEIGHT = 218,      // word
    FPGA_STREAM_START = 220,      // word
    FPGA_SPI_BYTES = 252,
    FPGA_SPI_DIVIDER = 253,
};

// Eraser output of the main FPGA (I2C_ADDR_MAIN_FPGA) on the Pemo and the
// Tarsel board.
enum {
    FPGA_ERASER_OUTPUT = 108,
};

// Registers of the Pemo's main FPGA (I2C_ADDR_MAIN_FPGA) for its eraser and
// plate entry.
enum {
    PEMO_FPGA_ERASER = FPGA_ERASER_OUTPUT, // write: lamp mask (bit n lights lamp n); read: lamp fault
    PEMO_FPGA_ENTRY_STATUS = 224,          // second entry input byte: bits 2-4 slider drive status
    PEMO_FPGA_ENTRY_INPUTS = 228,          // first entry input byte (bits below)
    PEMO_FPGA_ENTRY_DRIVE = 231,           // slider drive command in bits 0-2
};

// Registers of the Tarsel board.
enum {
    TARSEL_FPGA_LIGHT_BARRIERS = 21,         // main FPGA, read: light-barrier byte (bits below)
    TARSEL_FPGA_ERASER = FPGA_ERASER_OUTPUT, // main FPGA, write: 1 eraser on, 0 off
    TARSEL_CPU_LASER_SELECT = 22,            // CPU FPGA, write 1: extended (focus) laser control
};

// Motion sequencer of the Tarsel's main FPGA: the transport's stepper motor
// runs through a table of steps, each with a clock divider (1,000,000 /
// divider motor steps per second), a target position and an action byte.
enum {
    TARSEL_FPGA_MOTOR_MODE = 112,     // write: mode byte (bits below)
    TARSEL_FPGA_MOTOR_SEQUENCE = 113, // write: sequence mode (bit 7 runs the table); read: motor status
    TARSEL_FPGA_MOTOR_POSITION = 116, // 116-119: position counter, 32 bits, little-endian
    TARSEL_FPGA_STEP_INDEX = 120,     // step to load, and the step a sequence starts from
    TARSEL_FPGA_STEP_ACTION = 121,    // action byte of the step
    TARSEL_FPGA_STEP_DIVIDER = 122,   // word: clock divider of the step
    TARSEL_FPGA_STEP_TARGET = 124,    // 124-127: target position of the step, little-endian
};

// Bits of TARSEL_FPGA_MOTOR_MODE.
enum {
    TARSEL_MOTOR_ON = 0x01,
    TARSEL_MOTOR_REVERSE = 0x04,
};

// Bits of TARSEL_FPGA_MOTOR_SEQUENCE: written, bit 7 runs the sequence; read,
// the motor status.
enum {
    TARSEL_SEQUENCE_RUN = 0x80,
    TARSEL_MOTOR_STATUS_MOVING = 0x01,
    TARSEL_MOTOR_STATUS_DRIVE_FAULT = 0x20,
};

// Bits of a step's action byte.
enum {
    TARSEL_STEP_REVERSE = 0x01,
    TARSEL_STEP_LAST = 0x80,
};

// Bits of TARSEL_FPGA_LIGHT_BARRIERS: 1 = a plate at the barrier.
enum {
    TARSEL_BARRIER_SLOT1 = 0x01, // slot barriers of slots 1..4 in bits 0..3
    TARSEL_BARRIER_SIZE1 = 0x10, // size barriers 1..3 in bits 4..6
};

// Bits of PEMO_FPGA_ENTRY_INPUTS.
enum {
    PEMO_ENTRY_SLIDER_FRONT = 0x01,
    PEMO_ENTRY_SLIDER_CENTER = 0x02,
    PEMO_ENTRY_SLIDER_BACK = 0x04,
    PEMO_ENTRY_FOIL_LEFT = 0x08,
    PEMO_ENTRY_FOIL_RIGHT = 0x10,
    PEMO_ENTRY_FOIL_TOP = 0x20,
    PEMO_ENTRY_COVER_MISSING = 0x40,
    PEMO_ENTRY_EXCENTER = 0x80,
};

// Bit of PEMO_FPGA_ERASER read back: the lit lamp of the Pemo's eraser draws
// no current.
enum {
    PEMO_ERASER_LAMP_FAULT = 0x80,
};

// The Pemo's LED driver (I2C_ADDR_PEMO_LED): eight LED selectors of two bits
// in each of its selector registers; register 9 holds the selectors of the
// key inputs.
enum {
    PEMO_LED_KEY_SELECT = 9,
};

// Bits of the polygon speed word.
enum {
    POLYGON_SPEED_MOTOR_OFF = 0x1000,
};
