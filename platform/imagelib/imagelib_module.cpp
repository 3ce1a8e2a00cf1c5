// Placeholder until this library's first classes land.
namespace calib3_module_imagelib {
int placeholder = 0;
}
