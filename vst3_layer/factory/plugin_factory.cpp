/*
 * Keeps a list of class records and creates instances from them on request. Each registerClass
 * overload ends in an Entry that holds the class description in both narrow and wide form, so the
 * info getters only copy out the form they need. createInstance finds the entry by class id, calls
 * its create function and asks the new object for the wanted interface. The factory counts its own
 * references from one and deletes itself at zero, which also clears the global pointer and the
 * host context.
 */
#include "vst3_layer/factory/plugin_factory.h"

#include <cstring>

#include "pluginterfaces/base/funknown.h"
#include "vst3_layer/boundary/guarded_call.h"
#include "vst3_layer/data_exchange/factory_host_context.h"

namespace Steinberg {

CPluginFactory* gPluginFactory = nullptr;

namespace {

// Copies at most size - 1 characters and always terminates.
void copyAscii(char8* dest, const char8* src, size_t size) {
    // Zeroing the whole field first supplies the terminator and leaves an empty string when src is
    // null.
    std::memset(dest, 0, size);
    for (size_t i = 0; src && i + 1 < size && src[i]; ++i) dest[i] = src[i];
}

// Narrows one UTF-16 unit at a time: an accented letter gives one '?', a character stored as a
// surrogate pair gives two. Unlike copyAscii, this needs a non-null src.
void wideToAscii(char8* dest, const char16* src, size_t size) {
    std::memset(dest, 0, size);
    for (size_t i = 0; i + 1 < size && src[i]; ++i)
        dest[i] = src[i] < 0x80 ? static_cast<char8>(src[i]) : '?';
}

}  // namespace

CPluginFactory::CPluginFactory(const PFactoryInfo& info) : factoryInfo_(info) {}

CPluginFactory::~CPluginFactory() {
    // The comparison leaves the global alone when it points to a different factory.
    if (gPluginFactory == this) gPluginFactory = nullptr;
    Vst::setFactoryHostContext(nullptr);
}

// Converts the record and forwards it to the PClassInfo2 overload, which tests for a null create
// function and a duplicate id.
bool CPluginFactory::registerClass(const PClassInfo* info, CreateFunction create, void* context) {
    if (!info) return false;
    PClassInfo2 info2;
    std::memcpy(info2.cid, info->cid, sizeof(TUID));
    info2.cardinality = info->cardinality;
    copyAscii(info2.category, info->category, PClassInfo::kCategorySize);
    copyAscii(info2.name, info->name, PClassInfo::kNameSize);
    return registerClass(&info2, create, context);
}

bool CPluginFactory::registerClass(const PClassInfo2* info, CreateFunction create, void* context) {
    if (!info || !create || isClassRegistered(FUID::fromTUID(info->cid))) return false;
    Entry entry{};
    entry.info2 = *info;
    entry.infoW.fromAscii(*info);
    entry.create = create;
    entry.context = context;
    classes_.push_back(entry);
    return true;
}

// The wide record is stored unchanged; only the narrow copy loses characters beyond ASCII.
bool CPluginFactory::registerClass(const PClassInfoW* info, CreateFunction create, void* context) {
    if (!info || !create || isClassRegistered(FUID::fromTUID(info->cid))) return false;
    Entry entry{};
    entry.infoW = *info;
    PClassInfo2& a = entry.info2;
    std::memcpy(a.cid, info->cid, sizeof(TUID));
    a.cardinality = info->cardinality;
    copyAscii(a.category, info->category, PClassInfo::kCategorySize);
    wideToAscii(a.name, info->name, PClassInfo::kNameSize);
    a.classFlags = info->classFlags;
    copyAscii(a.subCategories, info->subCategories, PClassInfo2::kSubCategoriesSize);
    wideToAscii(a.vendor, info->vendor, PClassInfo2::kVendorSize);
    wideToAscii(a.version, info->version, PClassInfo2::kVersionSize);
    wideToAscii(a.sdkVersion, info->sdkVersion, PClassInfo2::kVersionSize);
    entry.create = create;
    entry.context = context;
    classes_.push_back(entry);
    return true;
}

bool CPluginFactory::isClassRegistered(const FUID& cid) const {
    // Comparing info2 alone is enough, because both storing overloads write the same id to info2
    // and infoW.
    for (const Entry& e : classes_)
        if (FUID::fromTUID(e.info2.cid) == cid) return true;
    return false;
}

void CPluginFactory::removeAllClasses() { classes_.clear(); }

tresult PLUGIN_API CPluginFactory::getFactoryInfo(PFactoryInfo* info) {
    if (!info) return kInvalidArgument;
    *info = factoryInfo_;
    return kResultOk;
}

int32 PLUGIN_API CPluginFactory::countClasses() { return static_cast<int32>(classes_.size()); }

tresult PLUGIN_API CPluginFactory::getClassInfo(int32 index, PClassInfo* info) {
    // With three classes, indices 0 to 2 pass and 3 is refused, so the cast to size_t below never
    // sees a negative value.
    if (!info || index < 0 || index >= countClasses()) return kInvalidArgument;
    const PClassInfo2& src = classes_[static_cast<size_t>(index)].info2;
    std::memcpy(info->cid, src.cid, sizeof(TUID));
    info->cardinality = src.cardinality;
    copyAscii(info->category, src.category, PClassInfo::kCategorySize);
    copyAscii(info->name, src.name, PClassInfo::kNameSize);
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
    if (!info || index < 0 || index >= countClasses()) return kInvalidArgument;
    *info = classes_[static_cast<size_t>(index)].info2;
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
    if (!info || index < 0 || index >= countClasses()) return kInvalidArgument;
    *info = classes_[static_cast<size_t>(index)].infoW;
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::createInstance(FIDString cid, FIDString iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !iid) return kInvalidArgument;
    for (const Entry& e : classes_) {
        // Despite its string type, cid is compared as the raw bytes of a TUID; a zero byte inside
        // an id must not end the comparison.
        if (std::memcmp(e.info2.cid, cid, sizeof(TUID)) != 0) continue;
        FUnknown* instance = nullptr;
        try {
            instance = e.create(e.context);
        } catch (...) {
            instance = nullptr;
        }
        // A create function that throws and one that returns null both end here.
        if (!instance) return kOutOfMemory;
        tresult result = instance->queryInterface(iid, obj);
        // Drops the reference that came from create. After a successful query the caller's own
        // reference keeps the object alive; after a failed one nothing is handed out, and this
        // release gives up the factory's hold on it.
        instance->release();
        if (result != kResultOk) *obj = nullptr;
        return result == kResultOk ? kResultOk : kNoInterface;
    }
    return kNoInterface;
}

tresult PLUGIN_API CPluginFactory::setHostContext(FUnknown* context) {
    // Kept for the data-exchange layer, which asks it for the host's run loop.
    Vst::setFactoryHostContext(context);
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::queryInterface(const TUID iid, void** obj) {
    if (!queryArgumentsValid(iid, obj)) return kInvalidArgument;
    // One pointer serves all four ids, since IPluginFactory3 derives from the older factory
    // interfaces and FUnknown in a single chain.
    if (FUnknownPrivate::iidEqual(iid, IPluginFactory3::iid) ||
        FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid) ||
        FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) ||
        FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
        addRef();
        *obj = static_cast<IPluginFactory3*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API CPluginFactory::addRef() {
    return static_cast<uint32>(FUnknownPrivate::atomicAdd(refCount_, 1));
}

uint32 PLUGIN_API CPluginFactory::release() {
    // atomicAdd returns the updated count, so zero means this was the last reference.
    int32 left = FUnknownPrivate::atomicAdd(refCount_, -1);
    if (left == 0) {
        delete this;
        // Returns a constant because members can't be read after the delete.
        return 0;
    }
    return static_cast<uint32>(left);
}

}  // namespace Steinberg
