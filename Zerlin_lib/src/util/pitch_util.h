#pragma once
// Note names ("C5", "F#4") to note numbers.
#include <QString>
#include <QVariantMap>

namespace zerlin {

/// The pitch name table, loaded once from the file named by the flag
/// `pitch_table_path_client` (the built-in ":/json/pitch_table"). Process-wide through
/// Singleton<PitchTable>; after construction it is only read, so any thread may look up.
class PitchTable {
public:
    PitchTable();

    /// Fills the table from the flag's file; a file that cannot be opened leaves it as it is,
    /// one that does not parse as a JSON object empties it.
    void Load();
    /// The note number of a name such as "C5"; for "D#4/Eb4" the part before the first "/"
    /// is looked up. Exact and case-sensitive; 0 when the table does not hold the name.
    int Lookup(const QString& name) const;

private:
    QVariantMap table_;
};

}  // namespace zerlin
