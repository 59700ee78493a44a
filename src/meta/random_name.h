// Made-up person names from three word lists (boys' first names, girls' first
// names, last names): RandomName composes one name under given options, or a
// batch with drawn options; NameGenerator picks one of four name styles and
// hands out names for the made-up players of the leaderboard.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/object.h"
#include "platform/services/random.h"

namespace shimmer {

// Selects the first-name list: Male the boys' names, Female the girls'.
enum class Sex : int32_t { Male = 0, Female = 1 };

template <>
struct EnumNames<Sex> {
    static constexpr std::pair<Sex, const char*> entries[] = {{Sex::Male, "Male"}, {Sex::Female, "Female"}};
};

// The record of the names list file.
struct NameList {
    std::vector<std::string> boys;
    std::vector<std::string> girls;
    std::vector<std::string> last;
};

// What a name is made of when one of the lists it draws from is empty.
inline constexpr const char* kFallbackName = "Player";

class RandomName : public Component {
public:
    static constexpr const char* kTypeName = "RandomName";

    RandomName() = default;
    explicit RandomName(RandomStream generator) : rand(std::move(generator)) {}

    // Source of every draw of this component (NameGenerator replaces it before each use).
    RandomStream rand;
    std::vector<std::string> Male;
    std::vector<std::string> Female;
    std::vector<std::string> Last;
    // The names list file, under the assets folder; the lists are filled from
    // it when the component wakes with all three empty (the file is read once
    // for the engine, so a panel that shows again reads nothing). Empty: never read.
    std::string _NamesFile = "names.json";

    void Awake() override { LoadLists(); }
    // Fills the lists from _NamesFile when all three are empty (as waking does); a
    // panel can have it done before it opens. False when they stay empty.
    bool LoadLists();

    // First name, " ", each middle part and " ", then the last name when asked
    // (so without it the name ends with a space). Middle parts are capital
    // initials with "." or further first names. Draws first name, last name,
    // then the middle parts. With an empty list to draw from: "Player", no
    // draws, and one error for the component.
    std::string Generate(Sex sex, int middle, bool isInital, bool getLast);
    // The same name, drawn the same way, written over `out` (whose room is reused).
    void GenerateInto(std::string& out, Sex sex, int middle, bool isInital, bool getLast);
    // `number` names without last names, each with up to `maxMiddleNames`
    // middle parts; the sex and the initials choice are drawn for each name
    // when not given.
    std::vector<std::string> RandomNames(int number, int maxMiddleNames, std::optional<Sex> sex = std::nullopt,
                                         std::optional<bool> initials = std::nullopt);
    // Loads the three lists from _NamesFile. False, with one error naming the
    // file, when it cannot be read or is not a names list; the lists then stay.
    bool FillFields();

    // Parses the text of a names list file; throws LoadError naming `shown`.
    static NameList ParseNameList(const Json& json, const std::string& shown);

    template <class V>
    static void Fields(V& v) {
        v("Male", &RandomName::Male, Limit{0, 1 << 20});
        v("Female", &RandomName::Female, Limit{0, 1 << 20});
        v("Last", &RandomName::Last, Limit{0, 1 << 20});
        v("_NamesFile", &RandomName::_NamesFile);
        v.Method("FillFields", &RandomName::FillFields);
    }

private:
    // The entry at a draw below the list's size.
    const std::string& Draw(const std::vector<std::string>& list);

    bool reportedEmpty_ = false;
};

class NameGenerator : public Component {
public:
    static constexpr const char* kTypeName = "NameGenerator";

    // The name maker it uses (its lists, and the generator it seeds).
    Ref<RandomName> nameGen;

    // One name of a style drawn from the engine's shared generator, from a
    // generator seeded with the local time's seconds.
    std::string GetRandomName();
    // `count` names, each of a drawn style, from one generator seeded with
    // the local time's seconds; empty for 0 or less.
    std::vector<std::string> GetRandomName(int count);
    // As many names as `out` holds, drawn as GetRandomName(count) draws them, each
    // written over its entry (a list kept from one board to the next allocates nothing).
    void GetRandomNames(std::span<std::string> out);

    template <class V>
    static void Fields(V& v) {
        v("nameGen", &NameGenerator::nameGen);
    }

private:
    // The name of style 1 to 4 from nameGen's current generator.
    void OfStyle(int style, std::string& out);
    // The name maker, or null with one error for a scene that gave none.
    RandomName* Maker();

    bool reportedMissing_ = false;
};

}  // namespace shimmer
