// Placeholder until this library's first classes land.
namespace calib3_module_numerics {
int placeholder = 0;
}
