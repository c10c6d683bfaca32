#include "settings_store.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QSettings>
#include <QString>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;
using pelorin::LoadSettings;
using pelorin::ReadSetting;
using pelorin::SettingsValues;
using pelorin::StoreSettings;
using pelorin::WriteSetting;

// Every test gets its own empty configuration directory; the store is then
// the file Ostrelle/Veskora.conf below it.
class SettingsStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "settingstest-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        const QString path = QString::fromStdString(dir_.string());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir_ / "Ostrelle", fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }

    fs::path storeFile() const { return dir_ / "Ostrelle" / "Veskora.conf"; }

    // Writes the store as a user editing it by hand would.
    void writeStore(const fs::path& file, const std::string& text) const {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }

    static std::string contents(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Reads a value straight from the file, independently of the store.
    QVariant fileValue(const char* name) const {
        QSettings file(QString::fromStdString(storeFile().string()), QSettings::IniFormat);
        file.beginGroup("Pelorin");
        return file.value(name);
    }

    fs::path dir_;
};

struct Loaded {
    std::int32_t historyDepth, maxPayloadLength;
    int captureCommands, captureDaq, captureStim, motorolaByteOrder, clearWithoutConfirmation;
    bool operator==(const Loaded&) const = default;
};

Loaded load() {
    SettingsValues v;
    LoadSettings(v);
    return {v.historyDepth.load(),
            v.maxPayloadLength.load(),
            v.captureCommands.load(),
            v.captureDaq.load(),
            v.captureStim.load(),
            v.motorolaByteOrder.load(),
            v.clearWithoutConfirmation.load()};
}

void PrintTo(const Loaded& l, std::ostream* os) {
    *os << "{" << l.historyDepth << ", " << l.maxPayloadLength << ", " << l.captureCommands << ", "
        << l.captureDaq << ", " << l.captureStim << ", " << l.motorolaByteOrder << ", "
        << l.clearWithoutConfirmation << "}";
}

const Loaded kDefaults{1000, 8, 1, 0, 0, 0, 0};

TEST_F(SettingsStoreTest, MissingStoreGivesDefaultsAndReadingCreatesNothing) {
    EXPECT_EQ(load(), kDefaults);
    EXPECT_EQ(ReadSetting("HistoryDepth", -7), -7);
    EXPECT_FALSE(fs::exists(dir_ / "Ostrelle"));
}

// Values only count in their own file and group: not in the organisation's
// common file, the system-wide file or another group of the store.
TEST_F(SettingsStoreTest, ValuesElsewhereAreMissing) {
    writeStore(dir_ / "Ostrelle.conf", "[Pelorin]\nHistoryDepth=77\n");
    writeStore(storeFile(), "[General]\nHistoryDepth=78\n[Veskora]\nHistoryDepth=79\n");
    EXPECT_EQ(ReadSetting("HistoryDepth", 1000), 1000);
}

// Only a whole number that fits in 32 bits is a value of the right type;
// anything else reads as the default. Each name below is its own value.
TEST_F(SettingsStoreTest, TypeCheck) {
    struct Case {
        const char* name;
        const char* stored;
        std::int32_t read;
    };
    const Case cases[] = {
        {"plain", "50000", 50000},
        {"zero", "0", 0},
        {"negative", "-5", -5},
        {"smallest", "-2147483648", INT_MIN},
        {"largest unsigned keeps its bits", "4294967295", -1},
        {"above signed range keeps its bits", "2147483648", INT_MIN},
        {"text", "many", -1234},
        {"empty", "", -1234},
        {"eight-byte number", "5000000000", -1234},
        {"below 32 bits", "-2147483649", -1234},
        {"fraction", "1.5", -1234},
        {"exponent", "1e3", -1234},
        {"hexadecimal", "0x10", -1234},
        {"trailing text", "12abc", -1234},
        {"lone sign", "-", -1234},
        {"plus sign", "+5", -1234},
        {"list", "1, 2", -1234},
        {"byte array", "@ByteArray(5)", -1234},
        {"boolean", "true", -1234},
    };
    std::string ini = "[Pelorin]\n";
    for (const Case& c : cases) {
        std::string key = c.name;
        for (char& ch : key) {
            ch = ch == ' ' ? '_' : ch;
        }
        ini += key + "=" + c.stored + "\n";
    }
    writeStore(storeFile(), ini);
    for (const Case& c : cases) {
        std::string key = c.name;
        for (char& ch : key) {
            ch = ch == ' ' ? '_' : ch;
        }
        EXPECT_EQ(ReadSetting(key.c_str(), -1234), c.read) << c.name << " stored as " << c.stored;
    }
}

// Each value falls back on its own; counts are taken as stored, outside the
// options dialog's range too, unless below 1; flags read as 0 or 1.
TEST_F(SettingsStoreTest, LoadTakesEachValueOnItsOwn) {
    writeStore(storeFile(),
               "[Pelorin]\nHistoryDepth=text\nMaxLogDisplayedPayloadLength=5000\n"
               "Capture%20Commands=0\nCapture%20DAQ=5\nCapture%20STIM=-1\n"
               "Motorola%20Byte%20Order=1.0\nClear%20Logfile%20without%20Confirmation=1\n");
    EXPECT_EQ(load(), (Loaded{1000, 5000, 0, 1, 1, 0, 1}));

    writeStore(storeFile(),
               "[Pelorin]\nHistoryDepth=50000\nMaxLogDisplayedPayloadLength=0\n"
               "Capture%20Commands=9999999999\n");
    EXPECT_EQ(load(), (Loaded{50000, 8, 1, 0, 0, 0, 0}));

    writeStore(storeFile(), "[Pelorin]\nHistoryDepth=-3\nMaxLogDisplayedPayloadLength=-8\n");
    EXPECT_EQ(load(), kDefaults);
}

TEST_F(SettingsStoreTest, WriteCreatesTheStoreAndRoundTrips) {
    WriteSetting("Motorola Byte Order", 1);
    ASSERT_TRUE(fs::exists(storeFile()));
    EXPECT_EQ(fileValue("Motorola Byte Order").toString(), "1");
    EXPECT_EQ(ReadSetting("Motorola Byte Order", 0), 1);
    EXPECT_EQ(load(), (Loaded{1000, 8, 1, 0, 0, 1, 0}));

    for (std::int32_t value : {INT_MIN, -1, 0, 10000, INT_MAX}) {
        WriteSetting("HistoryDepth", value);
        EXPECT_EQ(ReadSetting("HistoryDepth", 42), value);
    }
}

// A flag stored as 5 is loaded as 1 and stored back as 1; storing writes all
// seven values, those that never were in the store too.
TEST_F(SettingsStoreTest, StoreWritesAllSevenValues) {
    writeStore(storeFile(), "[Pelorin]\nCapture%20DAQ=5\nHistoryDepth=50000\n");
    SettingsValues values;
    LoadSettings(values);
    EXPECT_EQ(values.captureDaq.load(), 1);
    StoreSettings(values);

    const std::pair<const char*, const char*> expected[] = {
        {"HistoryDepth", "50000"},
        {"MaxLogDisplayedPayloadLength", "8"},
        {"Capture Commands", "1"},
        {"Capture DAQ", "1"},
        {"Capture STIM", "0"},
        {"Motorola Byte Order", "0"},
        {"Clear Logfile without Confirmation", "0"},
    };
    for (const auto& [name, text] : expected) {
        EXPECT_EQ(fileValue(name).toString().toStdString(), text) << name;
    }
}

// Makes writing fail as it would for an ordinary user: as root, permissions
// alone do not stop a write, so the effective user changes for the duration.
class RefusedWrites {
  public:
    RefusedWrites() {
        if (geteuid() == 0) {
            changed_ = seteuid(65534) == 0;
        }
    }
    ~RefusedWrites() {
        if (changed_) {
            [[maybe_unused]] const int rc = seteuid(0);
        }
    }
    bool ok() const { return changed_ || geteuid() != 0; }

  private:
    bool changed_ = false;
};

TEST_F(SettingsStoreTest, ReadOnlyStoreKeepsItsOldValues) {
    writeStore(storeFile(), "[Pelorin]\nHistoryDepth=500\nCapture%20DAQ=1\n");
    const Loaded old{500, 8, 1, 1, 0, 0, 0};
    ASSERT_EQ(load(), old);
    const std::string before = contents(storeFile());

    fs::permissions(storeFile(),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(dir_ / "Ostrelle", fs::perms::owner_read | fs::perms::owner_exec |
                                           fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
    SettingsValues changed;
    changed.historyDepth = 2000;
    changed.maxPayloadLength = 16;
    changed.captureCommands = 0;
    changed.captureDaq = 0;
    changed.captureStim = 1;
    changed.motorolaByteOrder = 1;
    changed.clearWithoutConfirmation = 1;
    {
        RefusedWrites refused;
        ASSERT_TRUE(refused.ok());
        StoreSettings(changed);
    }

    EXPECT_EQ(contents(storeFile()), before);
    EXPECT_EQ(load(), old);

    // Once the store takes writes again, a single write saves that value
    // alone: the refused ones are gone, not waiting to be saved.
    fs::permissions(dir_ / "Ostrelle", fs::perms::owner_write, fs::perm_options::add);
    fs::permissions(storeFile(), fs::perms::owner_write, fs::perm_options::add);
    WriteSetting("Motorola Byte Order", 1);
    EXPECT_EQ(load(), (Loaded{500, 8, 1, 1, 0, 1, 0}));
}

// A save that fails on the way (here the file size limit stops it, as a full
// disk would) leaves the file as it was, and the value it could not save is
// neither read back nor saved by a later write.
TEST_F(SettingsStoreTest, FailedSaveLeavesNothingPending) {
    writeStore(storeFile(), "[Pelorin]\nHistoryDepth=500\n");
    const std::string before = contents(storeFile());

    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit none = old;
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
    WriteSetting("HistoryDepth", 2000);
    WriteSetting("Capture STIM", 1);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(contents(storeFile()), before);
    EXPECT_EQ(load(), (Loaded{500, 8, 1, 0, 0, 0, 0}));
    WriteSetting("Motorola Byte Order", 1);
    EXPECT_EQ(load(), (Loaded{500, 8, 1, 0, 0, 1, 0}));
}

}  // namespace
