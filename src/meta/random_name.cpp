#include "meta/random_name.h"

#include <algorithm>
#include <limits>
#include <typeinfo>
#include <nlohmann/json.hpp>

#include "platform/core/asset_store.h"
#include "platform/core/engine.h"
#include "platform/core/json_file.h"
#include "platform/core/time.h"
#include "platform/services/log.h"

namespace shimmer {

namespace {

constexpr char kInitials[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kInitialCount = sizeof(kInitials) - 1;
// A name is drawn into leaderboard rows every time the win panel shows: a longer one is
// refused, so a runaway entry cannot make each frame lay out megabytes of text.
constexpr size_t kMaxNameBytes = 64;

// One member of the names list: absent is an empty list; anything but an
// array of strings is refused.
std::vector<std::string> ReadNames(const Json& json, const char* member, const std::string& shown) {
    std::vector<std::string> out;
    const auto it = json.find(member);
    if (it == json.end()) return out;
    if (!it->is_array())
        throw LoadError(shown + ": /" + member + ": found " + it->type_name() + " (expected an array of names)");
    out.reserve(it->size());
    for (size_t i = 0; i < it->size(); ++i) {
        const Json& name = (*it)[i];
        if (!name.is_string())
            throw LoadError(shown + ": /" + member + "/" + std::to_string(i) + ": found " + name.type_name() +
                            " (expected a name in quotes)");
        const std::string& text = name.get_ref<const std::string&>();
        if (text.size() > kMaxNameBytes)
            throw LoadError(shown + ": /" + member + "/" + std::to_string(i) + ": found a name of " +
                            std::to_string(text.size()) + " bytes (expected at most " + std::to_string(kMaxNameBytes) +
                            ")");
        out.push_back(text);
    }
    return out;
}

}  // namespace

// ---- RandomName ----

// The asset store's loader of a names list file.
std::shared_ptr<void> LoadNameList(const std::filesystem::path& file, std::string& error) {
    try {
        return std::make_shared<NameList>(RandomName::ParseNameList(ReadJsonFile(file, file.string()), file.string()));
    } catch (const LoadError& e) {
        error = e.what();
        return nullptr;
    }
}

bool RandomName::LoadLists() {
    if (!Male.empty() || !Female.empty() || !Last.empty()) return true;
    if (_NamesFile.empty()) return false;
    // The file is read and parsed once for the engine; each wake copies the lists
    // (short names copy without the heap, so a list costs about one allocation).
    std::string error;
    const auto lists = std::static_pointer_cast<const NameList>(
        Engine::Current().assets().LoadShared(_NamesFile, typeid(NameList), &LoadNameList, error));
    if (!lists) {
        Log::Error(error);
        return false;
    }
    Male = lists->boys;
    Female = lists->girls;
    Last = lists->last;
    return !Male.empty() || !Female.empty() || !Last.empty();
}

const std::string& RandomName::Draw(const std::vector<std::string>& list) {
    return list[static_cast<size_t>(rand.Range(0, static_cast<int>(list.size())))];
}

std::string RandomName::Generate(Sex sex, int middle, bool isInital, bool getLast) {
    std::string name;
    GenerateInto(name, sex, middle, isInital, getLast);
    return name;
}

void RandomName::GenerateInto(std::string& name, Sex sex, int middle, bool isInital, bool getLast) {
    const std::vector<std::string>& firstNames = sex == Sex::Female ? Female : Male;
    if (firstNames.empty() || Last.empty()) {
        // A draw below an empty list's size has no answer: the lists were left empty in the
        // scene or the names file lacks a member.
        if (!reportedEmpty_) {
            reportedEmpty_ = true;
            Log::Error(std::string("RandomName on \"") + node().name() + "\": the " +
                       (firstNames.empty() ? (sex == Sex::Female ? "Female" : "Male") : "Last") +
                       " list is empty; names read \"" + kFallbackName + "\" (fill the lists or _NamesFile)");
        }
        name = kFallbackName;
        return;
    }
    name = Draw(firstNames);
    const std::string& last = Draw(Last);  // drawn whether or not it is used
    name += ' ';
    for (int i = 0; i < middle; ++i) {
        if (isInital) {
            name += kInitials[rand.Range(0, kInitialCount)];
            name += '.';
        } else {
            name += Draw(firstNames);
        }
        name += ' ';
    }
    if (getLast) name += last;
}

std::vector<std::string> RandomName::RandomNames(int number, int maxMiddleNames, std::optional<Sex> sex,
                                                 std::optional<bool> initials) {
    std::vector<std::string> names;
    if (number <= 0) return names;
    names.reserve(static_cast<size_t>(number));
    // The draw is below maxMiddleNames + 1, kept within an int.
    const int middleBound = maxMiddleNames < std::numeric_limits<int>::max() ? maxMiddleNames + 1 : maxMiddleNames;
    for (int i = 0; i < number; ++i) {
        const Sex s = sex ? *sex : static_cast<Sex>(rand.Range(0, 2));
        const bool useInitials = initials ? *initials : rand.Range(0, 2) != 0;
        const int middle = rand.Range(0, middleBound);
        names.push_back(Generate(s, middle, useInitials, false));
    }
    return names;
}

NameList RandomName::ParseNameList(const Json& json, const std::string& shown) {
    if (!json.is_object())
        throw LoadError(shown + ": found " + std::string(json.type_name()) +
                        " (expected an object with \"boys\", \"girls\" and \"last\")");
    NameList list;
    list.boys = ReadNames(json, "boys", shown);
    list.girls = ReadNames(json, "girls", shown);
    list.last = ReadNames(json, "last", shown);
    return list;
}

bool RandomName::FillFields() {
    AssetStore& assets = Engine::Current().assets();
    try {
        const std::string shown = assets.ShownPath(_NamesFile);
        // Parsed once per run and kept by the asset store: a win panel's leaderboard fills
        // a maker each time it shows, and the file does not change under a running game.
        NameList list = ParseNameList(assets.ReadJson(_NamesFile), shown);
        Male = std::move(list.boys);
        Female = std::move(list.girls);
        Last = std::move(list.last);
        reportedEmpty_ = false;
        return true;
    } catch (const LoadError& e) {
        Log::Error(e.what());
        return false;
    }
}

// ---- NameGenerator ----

RandomName* NameGenerator::Maker() {
    if (nameGen) return nameGen.Get();
    if (!reportedMissing_) {
        reportedMissing_ = true;
        Log::Error(std::string("NameGenerator on \"") + node().name() +
                   "\": nameGen is not set; names read \"" + kFallbackName + "\"");
    }
    return nullptr;
}

void NameGenerator::OfStyle(int style, std::string& out) {
    RandomName& maker = *nameGen;
    switch (style) {
        case 1: return maker.GenerateInto(out, Sex::Male, 1, true, false);
        case 2: return maker.GenerateInto(out, Sex::Female, 1, true, false);
        case 3: return maker.GenerateInto(out, Sex::Female, 0, false, false);
        default: return maker.GenerateInto(out, Sex::Male, 0, false, false);
    }
}

std::string NameGenerator::GetRandomName() {
    const int style = Random::Range(1, 5);
    RandomName* maker = Maker();
    if (!maker) return kFallbackName;
    maker->rand = RandomStream(static_cast<uint32_t>(Time::localSeconds()));
    std::string name;
    OfStyle(style, name);
    return name;
}

std::vector<std::string> NameGenerator::GetRandomName(int count) {
    std::vector<std::string> names(static_cast<size_t>(std::max(count, 0)));
    GetRandomNames(names);
    return names;
}

void NameGenerator::GetRandomNames(std::span<std::string> out) {
    RandomName* maker = Maker();
    if (maker) maker->rand = RandomStream(static_cast<uint32_t>(Time::localSeconds()));
    for (std::string& name : out) {
        const int style = Random::Range(1, 5);
        if (maker) OfStyle(style, name);
        else name = kFallbackName;
    }
}

}  // namespace shimmer
