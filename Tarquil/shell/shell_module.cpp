// Placeholder until this library's first classes land.
namespace calib3_module_shell {
int placeholder = 0;
}
