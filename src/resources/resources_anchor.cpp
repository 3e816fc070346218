// Gives the resource library an object of its own; the resource files are added by qt_add_resources.
namespace zerlin {
int ResourcesAnchor() { return 0; }
}  // namespace zerlin
