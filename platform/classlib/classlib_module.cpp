// Placeholder until this library's first classes land.
namespace calib3_module_classlib {
int placeholder = 0;
}
