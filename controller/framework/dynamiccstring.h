// Growable byte text that always ends with a zero byte, with the file name
// it was last loaded from or written to.
#ifndef CONTROLLER_FRAMEWORK_DYNAMICCSTRING_H
#define CONTROLLER_FRAMEWORK_DYNAMICCSTRING_H

class DynamicCString {
public:
    DynamicCString();
    DynamicCString(const char* data, int n);
    explicit DynamicCString(const char* path);
    DynamicCString(const DynamicCString&) = delete;
    DynamicCString& operator=(const DynamicCString&) = delete;
    virtual ~DynamicCString();
    // Appends a zero byte (counted) when the last counted byte is not 0.
    virtual void ensureTrailingZero();

    void clear();
    int size() const { return length - 1; }
    int getSize() const { return length; }
    const char* c_str() const { return buffer; }
    char* getBuffer() { return buffer; }
    const char* getFilename() const { return fileName; }
    int getCapacity() const { return capacity; }

    // 0, or -8 when memory runs out (the text is then unchanged).
    int adjustBuffer(int n);
    int set(const char* data, int n);
    int merge(const char* data, int n);
    int set(const DynamicCString& other);
    int merge(const DynamicCString& other);
    // 0; -1 when the file cannot be opened; -8 out of memory.
    int load(const char* path);
    // Replaces the file whole (temporary file, then rename): 0; -1 when
    // the file cannot be created; -16 when the medium is full or fails;
    // the folder creation's error.
    int write(const char* path);

protected:
    // True when data points into the object's own block.
    bool isOwnBytes(const char* data) const;

    char fileName[1024];
    char* buffer;
    int capacity;
    int length;
    char inlineByte;
};

// Variant for raw data: always appends a counted zero byte.
class DynamicBuffer : public DynamicCString {
public:
    DynamicBuffer() {}
    void ensureTrailingZero() override;
};

#endif
