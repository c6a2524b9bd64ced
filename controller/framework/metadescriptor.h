// A typed handle of one object handed from the sampler to the image pool:
// a type code and an untyped pointer. The descriptor does not own the object.
#pragma once

class MetaDescriptor {
public:
    enum MetaDescriptionType {
        META_NONE = 0,
        META_INI2 = 2, // an ini2 text (not accepted by the image pool)
        META_JSON = 3, // a Json::Value image-info record
    };

    MetaDescriptor() = default;
    MetaDescriptor(void *object, MetaDescriptionType type) : m_type(type), m_object(object) {}
    virtual ~MetaDescriptor() = default;
    MetaDescriptor(const MetaDescriptor &) = default;
    MetaDescriptor &operator=(const MetaDescriptor &) = default;

    virtual MetaDescriptionType objectType() const { return m_type; }
    virtual bool isType(MetaDescriptionType type) const { return m_type == type; }
    virtual void setObject(void *object, MetaDescriptionType type)
    {
        m_object = object;
        m_type = type;
    }
    virtual void *object() const { return m_object; }

private:
    MetaDescriptionType m_type = META_NONE;
    void *m_object = nullptr;
};
