// Placeholder until this library's first classes land.
namespace calib3_module_framework {
int placeholder = 0;
}
